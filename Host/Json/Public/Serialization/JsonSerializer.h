// FJsonSerializer: JSON text to the object model and back.
//
// Deserialize reads a reader's whole text (RFC 8259 JSON):
//  - into a TSharedPtr<FJsonObject>: true only when the text is well-formed
//    and its root is an object;
//  - into a TArray<TSharedPtr<FJsonValue>>: true only for an array root
//    (the array's elements are the output);
//  - into a TSharedPtr<FJsonValue>: true for any well-formed text.
// On failure the output is left as it was and the reader's GetErrorMessage
// says why. Refused: malformed text, ill-formed UTF-8 (UTF-8 reader), any
// character other than JSON whitespace before or after the root, nesting
// deeper than 1024 arrays and objects, a \u escape of a lone surrogate
// (so every string read is well-formed), and numbers whose magnitude does
// not fit a double (1e400). Integers of any length are accepted and become the
// nearest double. Every number becomes a double; strings keep every code
// point, NUL included (\u0000); a key given twice keeps its later value.
// An integer is read as an integer first, so "-0" gives +0 ("-0.0" keeps
// its sign).
// Parsing runs on one parser per thread, reused between calls; Deserialize
// may be called from several threads at once with different readers.
//
// Serialize writes a whole tree through a writer, members in the order of
// the object's map, and then closes the writer (unless bCloseWriter is
// false), returning Close's result. Null pointers among members and
// elements are written as null.
#pragma once

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonWriter.h"

class HOST_API FJsonSerializer
{
public:
	template <typename CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TSharedPtr<FJsonObject>& OutObject)
	{
		TSharedPtr<FJsonValue> Root;
		if (!Parse(*Reader, EJson::Object, Root))
			return false;
		OutObject = Root->AsObject();
		return true;
	}

	template <typename CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TArray<TSharedPtr<FJsonValue>>& OutArray)
	{
		TSharedPtr<FJsonValue> Root;
		if (!Parse(*Reader, EJson::Array, Root))
			return false;
		OutArray = std::move(static_cast<FJsonValueArray&>(*Root).GetValue());
		return true;
	}

	template <typename CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TSharedPtr<FJsonValue>& OutValue)
	{
		TSharedPtr<FJsonValue> Root;
		if (!Parse(*Reader, EJson::None, Root))
			return false;
		OutValue = std::move(Root);
		return true;
	}

	template <typename CharType, typename PrintPolicy>
	static bool Serialize(const TSharedRef<FJsonObject>& Object,
	                      const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		Writer->WriteObjectStart();
		WriteMembers(*Object, *Writer);
		Writer->WriteObjectEnd();
		return bCloseWriter ? Writer->Close() : true;
	}

	template <typename CharType, typename PrintPolicy>
	static bool Serialize(const TArray<TSharedPtr<FJsonValue>>& Array,
	                      const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		Writer->WriteArrayStart();
		WriteElements(Array, *Writer);
		Writer->WriteArrayEnd();
		return bCloseWriter ? Writer->Close() : true;
	}

private:
	// Parses the reader's text; RootKind None accepts any root. Sets the
	// reader's error message either way.
	static bool Parse(FJsonReaderBase& Reader, EJson RootKind, TSharedPtr<FJsonValue>& OutRoot);

	template <typename WriterType> static void WriteMembers(const FJsonObject& Object, WriterType& Writer)
	{
		for (const auto& Member : Object.Values)
		{
			const FJsonValue* Value = Member.Value.Get();
			switch (Value ? Value->Type : EJson::Null)
			{
			case EJson::String:
				Writer.WriteValue(Member.Key, Value->AsString());
				break;
			case EJson::Number:
				Writer.WriteValue(Member.Key, Value->AsNumber());
				break;
			case EJson::Boolean:
				Writer.WriteValue(Member.Key, Value->AsBool());
				break;
			case EJson::Array:
				Writer.WriteArrayStart(Member.Key);
				WriteElements(Value->AsArray(), Writer);
				Writer.WriteArrayEnd();
				break;
			case EJson::Object:
				if (const TSharedPtr<FJsonObject>& Child = Value->AsObject(); Child.IsValid())
				{
					Writer.WriteObjectStart(Member.Key);
					WriteMembers(*Child, Writer);
					Writer.WriteObjectEnd();
				}
				else
					Writer.WriteNull(Member.Key);
				break;
			default:
				Writer.WriteNull(Member.Key);
				break;
			}
		}
	}

	template <typename WriterType>
	static void WriteElements(const TArray<TSharedPtr<FJsonValue>>& Array, WriterType& Writer)
	{
		for (const TSharedPtr<FJsonValue>& Element : Array)
		{
			const FJsonValue* Value = Element.Get();
			switch (Value ? Value->Type : EJson::Null)
			{
			case EJson::String:
				Writer.WriteValue(Value->AsString());
				break;
			case EJson::Number:
				Writer.WriteValue(Value->AsNumber());
				break;
			case EJson::Boolean:
				Writer.WriteValue(Value->AsBool());
				break;
			case EJson::Array:
				Writer.WriteArrayStart();
				WriteElements(Value->AsArray(), Writer);
				Writer.WriteArrayEnd();
				break;
			case EJson::Object:
				if (const TSharedPtr<FJsonObject>& Child = Value->AsObject(); Child.IsValid())
				{
					Writer.WriteObjectStart();
					WriteMembers(*Child, Writer);
					Writer.WriteObjectEnd();
				}
				else
					Writer.WriteNull();
				break;
			default:
				Writer.WriteNull();
				break;
			}
		}
	}
};
