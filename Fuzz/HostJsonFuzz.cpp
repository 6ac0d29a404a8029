// Fuzz target of the host's JSON reader and writer.
//
// The input is a document in UTF-8, or, when it starts with the bytes FF FE,
// in UTF-16LE code units after them (so that engine text with lone
// surrogates is reached too). Checked:
//  - the engine-text reader and the UTF-8 reader give the same verdict and
//    the same value; for bytes that are not well-formed UTF-8 the UTF-8
//    reader refuses and the engine text (where they became U+FFFD) reads as
//    its own UTF-8 form does;
//  - the object and array forms of Deserialize accept exactly the object and
//    array roots, give the same value, and leave their output alone when
//    they refuse; the error message is empty exactly after a success;
//  - an accepted value written back (condensed, and pretty) reads again to
//    the same value as the writer gives it: every string and key ends at its
//    first NUL, as the engine's writer ends them, and numbers compare as
//    doubles (-0.0 comes back as +0). A root that is no object or array goes
//    out as the one element of an array, since the engine's writer writes no
//    JSON for such a root. Writing the value read back gives a text that
//    stays the same from then on, and the object model's own comparison
//    agrees.
#include "FuzzSupport.h"

#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonWriter.h"

namespace
{
using KelFuzz::FuzzFail;
using KelFuzz::SameJson;

constexpr const char* Target = "host-json";

void Expect(bool bHolds, const char* What)
{
	if (!bHolds)
		FuzzFail(Target, What);
}

void ExpectSame(const FJsonValue* A, const FJsonValue* B, const char* What)
{
	const std::string D = SameJson(A, B);
	if (!D.empty())
		FuzzFail(Target, std::string(What) + ": " + D);
}

template <typename FReader> TSharedPtr<FJsonValue> ReadChecked(const TSharedRef<FReader>& Reader)
{
	TSharedPtr<FJsonValue> Root;
	const bool bRead = FJsonSerializer::Deserialize(Reader, Root);
	Expect(bRead == Root.IsValid(), "the value form wrote its output on failure or not on success");
	Expect(bRead == Reader->GetErrorMessage().IsEmpty(), "the error message does not match the verdict");

	// The object form: only an object root, the same members; else untouched.
	const TSharedPtr<FJsonObject> Sentinel = MakeShared<FJsonObject>();
	TSharedPtr<FJsonObject> Object = Sentinel;
	const bool bObject = FJsonSerializer::Deserialize(Reader, Object);
	Expect(bObject == (bRead && Root->Type == EJson::Object), "the object form's verdict is wrong");
	if (bObject)
	{
		const FJsonValueObject Wrapped(Object);
		ExpectSame(Root.Get(), &Wrapped, "the object form read another value");
	}
	else
		Expect(Object == Sentinel, "the object form changed its output on failure");

	TArray<TSharedPtr<FJsonValue>> Items;
	Items.Add(MakeShared<FJsonValueNull>());
	const bool bArray = FJsonSerializer::Deserialize(Reader, Items);
	Expect(bArray == (bRead && Root->Type == EJson::Array), "the array form's verdict is wrong");
	if (bArray)
	{
		const FJsonValueArray Wrapped(Items);
		ExpectSame(Root.Get(), &Wrapped, "the array form read another value");
	}
	else
		Expect(Items.Num() == 1 && Items[0].IsValid() && Items[0]->Type == EJson::Null,
		       "the array form changed its output on failure");
	return Root;
}

// The value the writer's text holds for Value: strings and keys end at
// their first NUL; members whose keys then match merge as the reader merges
// a key given twice (the later value kept, in the first one's place).
TSharedPtr<FJsonValue> AsWritten(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid())
		return MakeShared<FJsonValueNull>();
	switch (Value->Type)
	{
	case EJson::String:
		return MakeShared<FJsonValueString>(FString(*Value->AsString()));
	case EJson::Array:
	{
		TArray<TSharedPtr<FJsonValue>> Items;
		for (const TSharedPtr<FJsonValue>& Item : Value->AsArray())
			Items.Add(AsWritten(Item));
		return MakeShared<FJsonValueArray>(Items);
	}
	case EJson::Object:
	{
		const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		if (const TSharedPtr<FJsonObject>& From = Value->AsObject(); From.IsValid())
			for (const auto& Member : From->Values)
				Object->Values.Add(FString(*Member.Key), AsWritten(Member.Value));
		return MakeShared<FJsonValueObject>(Object.ToSharedPtr());
	}
	default:
		return Value;
	}
}

bool IsScope(const FJsonValue& Value)
{
	return Value.Type == EJson::Object || Value.Type == EJson::Array;
}

template <typename FPolicy> FString Write(const TSharedPtr<FJsonValue>& Root)
{
	FString Out;
	const auto Writer = TJsonWriterFactory<TCHAR, FPolicy>::Create(&Out);
	bool bClosed = false;
	if (Root->Type == EJson::Object)
		bClosed = FJsonSerializer::Serialize(Root->AsObject().ToSharedRef(), Writer);
	else if (Root->Type == EJson::Array)
		bClosed = FJsonSerializer::Serialize(Root->AsArray(), Writer);
	else
		bClosed = FJsonSerializer::Serialize(TArray<TSharedPtr<FJsonValue>>{Root}, Writer);
	Expect(bClosed, "the writer did not close on one complete root");
	return Out;
}

// What Write's text reads as, unwrapped as Write wrapped it; null when it
// does not read.
TSharedPtr<FJsonValue> ReadBack(const FString& Text, bool bWrapped)
{
	const TSharedPtr<FJsonValue> Read = KelFuzz::ReadJson(Text);
	if (!bWrapped || !Read.IsValid())
		return Read;
	if (Read->Type != EJson::Array || Read->AsArray().Num() != 1)
		return nullptr;
	return Read->AsArray()[0];
}

template <typename FPolicy> void RoundTrip(const TSharedPtr<FJsonValue>& Root, const char* What)
{
	const bool bWrapped = !IsScope(*Root);
	const TSharedPtr<FJsonValue> Expected = AsWritten(Root);
	const FString Text = Write<FPolicy>(Root);
	const TSharedPtr<FJsonValue> Again = ReadBack(Text, bWrapped);
	if (!Again.IsValid())
		FuzzFail(Target, std::string(What) + ": the written text does not read again");
	ExpectSame(Expected.Get(), Again.Get(), What);
	Expect(*Again == *Expected, "the object model's comparison disagrees with a strict match");
	// Written again, the text is a fixed point from the second writing on:
	// the first may differ, as -0.0 is written "-0" and that reads as +0.
	const FString Second = Write<FPolicy>(Again);
	const TSharedPtr<FJsonValue> Third = ReadBack(Second, bWrapped);
	Expect(Third.IsValid() && Write<FPolicy>(Third) == Second, "writing a value read back gives another text");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	KelFuzz::QuietLogs();
	if (Size > (size_t(1) << 20))
		return 0;
	const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);

	const FString Text = KelFuzz::DecodeText(Bytes);
	const bool bUtf16 = Size >= 2 && Data[0] == 0xFF && Data[1] == 0xFE;
	const std::string Utf8 = bUtf16 ? Text.ToUtf8() : std::string(Bytes);
	const bool bWellFormed = bUtf16 || Text.ToUtf8() == Utf8;

	const TSharedPtr<FJsonValue> FromText = ReadChecked(TJsonReaderFactory<TCHAR>::Create(Text));
	const TSharedPtr<FJsonValue> FromUtf8 = ReadChecked(TJsonReaderFactory<UTF8CHAR>::Create(Utf8));
	if (bWellFormed)
	{
		Expect(FromText.IsValid() == FromUtf8.IsValid(), "the two readers' verdicts differ");
		if (FromText.IsValid())
			ExpectSame(FromText.Get(), FromUtf8.Get(), "the two readers read different values");
	}
	else
	{
		Expect(!FromUtf8.IsValid(), "the UTF-8 reader accepted ill-formed UTF-8");
		const TSharedPtr<FJsonValue> Repaired = ReadChecked(TJsonReaderFactory<UTF8CHAR>::Create(Text.ToUtf8()));
		Expect(FromText.IsValid() == Repaired.IsValid(), "engine text and its UTF-8 form get different verdicts");
		if (FromText.IsValid())
			ExpectSame(FromText.Get(), Repaired.Get(), "engine text and its UTF-8 form read different values");
	}

	if (FromText.IsValid())
	{
		RoundTrip<TCondensedJsonPrintPolicy<TCHAR>>(FromText, "condensed round trip");
		RoundTrip<TPrettyJsonPrintPolicy<TCHAR>>(FromText, "pretty round trip");
	}
	return 0;
}
