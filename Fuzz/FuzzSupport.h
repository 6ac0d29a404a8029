// FuzzSupport: what the fuzz targets share.
//
//  - FuzzFail prints "<target>: <what>" on stderr and aborts, so that both
//    libFuzzer and the replay executables stop on the failing input. The
//    message names the broken property; it never holds secret values.
//  - QuietLogs silences LogJson, where the object model writes a Warning
//    line for each missing or mistyped member a reader asks for.
//  - FFuzzBytes reads an input front to back: single bytes and runs up to a
//    separator byte; reads past the end give 0 and the empty run, so every
//    input is a valid program for a target.
//  - SameJson compares two object-model values strictly: the same kinds,
//    object members in the same order with exactly the same keys, the same
//    strings code unit for code unit, numbers equal as doubles (so +0 and -0
//    are the same number). It returns "" or where the two differ.
//  - ReadJson reads a document with the host's reader into any root value.
//  - DecodeText makes engine text of an input: UTF-16LE code units after a
//    leading FF FE (lone surrogates included), else the bytes as UTF-8.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace KelFuzz
{
[[noreturn]] inline void FuzzFail(const char* Target, const std::string& What)
{
	std::fprintf(stderr, "%s: %s\n", Target, What.c_str());
	std::fflush(stderr);
	std::abort();
}

inline void QuietLogs()
{
	static const bool bDone = []
	{
		LogJson.SetVerbosity(ELogVerbosity::NoLogging);
		return true;
	}();
	(void)bDone;
}

class FFuzzBytes
{
public:
	FFuzzBytes(const uint8_t* InData, size_t InSize) : Data(InData), Size(InSize) {}

	bool Empty() const { return At >= Size; }
	size_t Left() const { return At < Size ? Size - At : 0; }
	uint8_t Byte() { return At < Size ? Data[At++] : 0; }
	// The bytes up to (not including) the next Separator, which is skipped;
	// the rest of the input when there is none.
	std::string_view Until(uint8_t Separator)
	{
		const size_t Start = At;
		while (At < Size && Data[At] != Separator)
			++At;
		const std::string_view Run(reinterpret_cast<const char*>(Data) + Start, At - Start);
		if (At < Size)
			++At;
		return Run;
	}
	std::string_view Rest()
	{
		const std::string_view Run(reinterpret_cast<const char*>(Data) + At, Left());
		At = Size;
		return Run;
	}

private:
	const uint8_t* Data;
	size_t Size;
	size_t At = 0;
};

std::string SameJson(const FJsonValue* A, const FJsonValue* B, const std::string& Where = "$");

inline std::string SameJsonObject(const FJsonObject& A, const FJsonObject& B, const std::string& Where)
{
	if (A.Values.Num() != B.Values.Num())
		return Where + ": member counts differ";
	auto ItA = A.Values.begin();
	auto ItB = B.Values.begin();
	for (; ItA != A.Values.end(); ++ItA, ++ItB)
	{
		if (!(ItA->Key == ItB->Key))
			return Where + ": member keys differ (" + ItA->Key.ToUtf8() + " / " + ItB->Key.ToUtf8() + ")";
		const std::string D = SameJson(ItA->Value.Get(), ItB->Value.Get(), Where + "." + ItA->Key.ToUtf8());
		if (!D.empty())
			return D;
	}
	return "";
}

inline std::string SameJson(const FJsonValue* A, const FJsonValue* B, const std::string& Where)
{
	const EJson KindA = A ? A->Type : EJson::Null;
	const EJson KindB = B ? B->Type : EJson::Null;
	if (KindA != KindB)
		return Where + ": kinds differ (" + FString(LexToString(KindA)).ToUtf8() + " / " +
		       FString(LexToString(KindB)).ToUtf8() + ")";
	switch (KindA)
	{
	case EJson::String:
		return A->AsString() == B->AsString() ? "" : Where + ": strings differ";
	case EJson::Number:
		return A->AsNumber() == B->AsNumber() ? "" : Where + ": numbers differ";
	case EJson::Boolean:
		return A->AsBool() == B->AsBool() ? "" : Where + ": booleans differ";
	case EJson::Array:
	{
		const TArray<TSharedPtr<FJsonValue>>& ItemsA = A->AsArray();
		const TArray<TSharedPtr<FJsonValue>>& ItemsB = B->AsArray();
		if (ItemsA.Num() != ItemsB.Num())
			return Where + ": array lengths differ";
		for (int32 I = 0; I < ItemsA.Num(); ++I)
		{
			const std::string D = SameJson(ItemsA[I].Get(), ItemsB[I].Get(), Where + "[" + std::to_string(I) + "]");
			if (!D.empty())
				return D;
		}
		return "";
	}
	case EJson::Object:
	{
		const TSharedPtr<FJsonObject>& ObjA = A->AsObject();
		const TSharedPtr<FJsonObject>& ObjB = B->AsObject();
		if (ObjA.IsValid() != ObjB.IsValid())
			return Where + ": one object is null";
		return ObjA.IsValid() ? SameJsonObject(*ObjA, *ObjB, Where) : "";
	}
	default:
		return "";
	}
}

// The root of Text read by the engine-text reader, or null when refused.
inline TSharedPtr<FJsonValue> ReadJson(const FString& Text)
{
	TSharedPtr<FJsonValue> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root))
		return nullptr;
	return Root;
}

// The root of Utf8 read by the UTF-8 reader, or null when refused.
inline TSharedPtr<FJsonValue> ReadJsonUtf8(std::string_view Utf8)
{
	TSharedPtr<FJsonValue> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<UTF8CHAR>::Create(Utf8), Root))
		return nullptr;
	return Root;
}
inline FString DecodeText(std::string_view Bytes)
{
	if (Bytes.size() >= 2 && uint8_t(Bytes[0]) == 0xFF && uint8_t(Bytes[1]) == 0xFE)
	{
		std::u16string Units;
		for (size_t I = 2; I + 1 < Bytes.size(); I += 2)
			Units.push_back(char16_t(uint8_t(Bytes[I]) | (uint8_t(Bytes[I + 1]) << 8)));
		return FString(std::move(Units));
	}
	return FString::FromUtf8(Bytes);
}
} // namespace KelFuzz
