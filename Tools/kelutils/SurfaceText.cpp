#include "SurfaceText.h"

#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace
{
std::string Utf8(const FString& S)
{
	return S.ToUtf8();
}

bool LessIgnoringCase(const FString& A, const FString& B)
{
	return A.Compare(B, ESearchCase::IgnoreCase) < 0;
}
} // namespace

// ---- Values as JSON ----

void WriteScriptValue(FJsonText& Out, const FScriptValue& Value, const FScriptType& Type)
{
	std::visit(
	    [&](const auto& V)
	    {
		    using T = std::decay_t<decltype(V)>;
		    if constexpr (std::is_same_v<T, std::monostate>)
			    Out.Null();
		    else if constexpr (std::is_same_v<T, bool>)
			    Out.Bool(V);
		    else if constexpr (std::is_same_v<T, int32> || std::is_same_v<T, int64>)
			    Out.Integer(int64(V));
		    else if constexpr (std::is_same_v<T, float>)
			    Out.Float(V);
		    else if constexpr (std::is_same_v<T, double>)
			    Out.Double(V);
		    else if constexpr (std::is_same_v<T, FScriptEnumValue>)
		    {
			    const FString* Name = Type.Enum ? Type.Enum->FindName(V.Value) : nullptr;
			    if (Name)
				    Out.String(*Name);
			    else
				    Out.Integer(V.Value);
		    }
		    else if constexpr (std::is_same_v<T, FString>)
			    Out.String(V);
		    else if constexpr (std::is_same_v<T, TArray<uint8>>)
		    {
			    Out.BeginArray();
			    for (const uint8 Byte : V)
				    Out.Integer(Byte);
			    Out.EndArray();
		    }
		    else if constexpr (std::is_same_v<T, TArray<FString>>)
		    {
			    Out.BeginArray();
			    for (const FString& S : V)
				    Out.String(S);
			    Out.EndArray();
		    }
		    else if constexpr (std::is_same_v<T, FScriptStructValue>)
		    {
			    Out.BeginObject();
			    if (V.GetStruct() && V.GetData())
				    for (const FScriptField& Field : V.GetStruct()->Fields)
				    {
					    Out.Key(Field.Name);
					    WriteScriptValue(Out, Field.Get(V.GetData()), Field.Type);
				    }
			    Out.EndObject();
		    }
		    else if constexpr (std::is_same_v<T, UObject*>)
		    {
			    if (!V)
			    {
				    Out.Null();
				    return;
			    }
			    const FScriptClass* Class = FScriptRegistry::Get().FindClassOf(V);
			    Out.BeginObject();
			    Out.Key("class").String(Class ? Class->Name : Type.GetName());
			    Out.Key("id").Integer(V->GetUniqueID());
			    Out.EndObject();
		    }
	    },
	    Value.Storage);
}

// ---- Values from the command line ----

namespace
{
template <typename T> bool ReadNumber(const std::string& Text, T& Out)
{
	const char* First = Text.data();
	const char* Last = First + Text.size();
	if (First != Last && *First == '+')
		++First;
	const auto [End, Error] = std::from_chars(First, Last, Out);
	return !Text.empty() && Error == std::errc() && End == Last;
}

bool FromJson(const FJsonValue& Json, const FScriptType& Type, FScriptValue& Out, FString& Error)
{
	const FString TypeName = Type.GetName();
	auto Expected = [&](const TCHAR* What)
	{
		Error = FString(What) + TEXT(" expected for ") + TypeName + TEXT(", got ") + LexToString(Json.Type);
		return false;
	};
	double Number = 0;
	switch (Type.Kind)
	{
	case EScriptTypeKind::Bool:
	{
		bool B = false;
		if (!Json.TryGetBool(B) || Json.Type != EJson::Boolean)
			return Expected(TEXT("true or false"));
		Out = FScriptValue(B);
		return true;
	}
	case EScriptTypeKind::Int32:
	case EScriptTypeKind::Int64:
	case EScriptTypeKind::Float:
	case EScriptTypeKind::Double:
	case EScriptTypeKind::Enum:
		if (Json.Type == EJson::String && (Type.Kind == EScriptTypeKind::Enum))
		{
			FString Name;
			Json.TryGetString(Name);
			return ParseScriptArgument(Type, Name, Out, Error);
		}
		if (Json.Type != EJson::Number || !Json.TryGetNumber(Number))
			return Expected(TEXT("a number"));
		if (Type.Kind == EScriptTypeKind::Float)
			Out = FScriptValue(float(Number));
		else if (Type.Kind == EScriptTypeKind::Double)
			Out = FScriptValue(Number);
		else
			return ParseScriptArgument(Type, FString::Printf(TEXT("%.17g"), Number), Out, Error);
		return true;
	case EScriptTypeKind::String:
	{
		FString S;
		if (Json.Type != EJson::String || !Json.TryGetString(S))
			return Expected(TEXT("a string"));
		Out = FScriptValue(std::move(S));
		return true;
	}
	case EScriptTypeKind::Bytes:
	case EScriptTypeKind::StringArray:
	{
		const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
		if (Json.Type != EJson::Array || !Json.TryGetArray(Items))
			return Expected(TEXT("an array"));
		TArray<uint8> Bytes;
		TArray<FString> Strings;
		for (int32 I = 0; I < Items->Num(); ++I)
		{
			const FJsonValue& Item = *(*Items)[I];
			if (Type.Kind == EScriptTypeKind::Bytes)
			{
				double B = 0;
				if (Item.Type != EJson::Number || !Item.TryGetNumber(B) || B < 0 || B > 255 || B != std::floor(B))
				{
					Error = FString::Printf(TEXT("element %d: a byte (0 to 255) expected"), I);
					return false;
				}
				Bytes.Add(uint8(B));
			}
			else
			{
				FString S;
				if (Item.Type != EJson::String || !Item.TryGetString(S))
				{
					Error = FString::Printf(TEXT("element %d: a string expected"), I);
					return false;
				}
				Strings.Add(std::move(S));
			}
		}
		Out = Type.Kind == EScriptTypeKind::Bytes ? FScriptValue(std::move(Bytes)) : FScriptValue(std::move(Strings));
		return true;
	}
	case EScriptTypeKind::Struct:
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (Json.Type != EJson::Object || !Json.TryGetObject(Object) || !Object->IsValid())
			return Expected(TEXT("an object of fields"));
		FScriptStructValue Value(Type.Struct);
		for (const auto& [Key, Member] : (*Object)->Values)
		{
			const FScriptField* Field = Type.Struct->FindField(Key);
			if (!Field)
			{
				Error = Type.Struct->Name + TEXT(" has no script-visible field '") + Key + TEXT("'");
				return false;
			}
			FScriptValue FieldValue;
			if (!Member || !FromJson(*Member, Field->Type, FieldValue, Error))
			{
				Error = Type.Struct->Name + TEXT(".") + Key + TEXT(": ") + (Member ? Error : FString(TEXT("missing")));
				return false;
			}
			Field->Set(Value.GetData(), FieldValue);
		}
		Out = FScriptValue(std::move(Value));
		return true;
	}
	default:
		Error = TypeName + TEXT(" values cannot be given on the command line");
		return false;
	}
}
} // namespace

bool ParseScriptArgument(const FScriptType& Type, const FString& Text, FScriptValue& OutValue, FString& OutError)
{
	const std::string Trimmed = Utf8(Text.TrimStartAndEnd());
	const FString TypeName = Type.GetName();
	auto Bad = [&]()
	{
		OutError = TEXT("'") + Text + TEXT("' is not a ") + TypeName;
		return false;
	};
	switch (Type.Kind)
	{
	case EScriptTypeKind::String:
		OutValue = FScriptValue(Text);
		return true;
	case EScriptTypeKind::Bool:
		if (Trimmed == "true" || Trimmed == "1")
			OutValue = FScriptValue(true);
		else if (Trimmed == "false" || Trimmed == "0")
			OutValue = FScriptValue(false);
		else
			return Bad();
		return true;
	case EScriptTypeKind::Int32:
	{
		int32 V = 0;
		if (!ReadNumber(Trimmed, V))
			return Bad();
		OutValue = FScriptValue(V);
		return true;
	}
	case EScriptTypeKind::Int64:
	{
		int64 V = 0;
		if (!ReadNumber(Trimmed, V))
			return Bad();
		OutValue = FScriptValue(V);
		return true;
	}
	case EScriptTypeKind::Float:
	{
		float V = 0;
		if (!ReadNumber(Trimmed, V))
			return Bad();
		OutValue = FScriptValue(V);
		return true;
	}
	case EScriptTypeKind::Double:
	{
		double V = 0;
		if (!ReadNumber(Trimmed, V))
			return Bad();
		OutValue = FScriptValue(V);
		return true;
	}
	case EScriptTypeKind::Enum:
	{
		int64 V = 0;
		if (Type.Enum->FindValue(FString::FromUtf8(Trimmed), V) || (ReadNumber(Trimmed, V) && V >= 0 && V <= 255))
		{
			OutValue = FScriptValue(FScriptEnumValue{uint8(V)});
			return true;
		}
		OutError = TEXT("'") + Text + TEXT("' is neither a value name of ") + TypeName + TEXT(" nor a number 0 to 255");
		return false;
	}
	case EScriptTypeKind::Bytes:
	case EScriptTypeKind::StringArray:
	case EScriptTypeKind::Struct:
	{
		TSharedPtr<FJsonValue> Json;
		const auto Reader = TJsonReaderFactory<TCHAR>::Create(Text);
		if (!FJsonSerializer::Deserialize(Reader, Json) || !Json)
		{
			OutError = TypeName + TEXT(" is given as JSON, and this is not JSON: ") + Reader->GetErrorMessage();
			return false;
		}
		return FromJson(*Json, Type, OutValue, OutError);
	}
	default:
		OutError = TypeName + TEXT(" values cannot be given on the command line");
		return false;
	}
}

// ---- The surface as text ----

namespace
{
std::string DefaultText(const FScriptParam& Param)
{
	return Param.Type.Kind == EScriptTypeKind::String ? "\"" + Utf8(Param.DefaultText) + "\"" : Utf8(Param.DefaultText);
}

std::string MetadataText(const TMap<FString, FString>& Metadata)
{
	std::string Text;
	for (const auto& [Key, Value] : Metadata)
	{
		Text += Text.empty() ? "  [" : ", ";
		Text += Utf8(Key);
		if (!Value.IsEmpty())
			Text += " = \"" + Utf8(Value) + "\"";
	}
	return Text.empty() ? Text : Text + "]";
}

std::string PropertyText(const FScriptProperty& Property)
{
	std::string Text = Utf8(Property.Type.GetName()) + " " + Utf8(Property.Name);
	if (!Property.DefaultText.IsEmpty())
		Text += " = " + Utf8(Property.DefaultText);
	return Text + "  (" + Utf8(LexToString(Property.Access)) + ")";
}

const char* const NoCategory = "(no category)";
} // namespace

std::string DescribeSignature(const FScriptFunction& Function)
{
	std::string Text = Utf8(Function.Name) + "(";
	for (int32 I = 0; I < Function.Params.Num(); ++I)
	{
		const FScriptParam& Param = Function.Params[I];
		if (I)
			Text += ", ";
		if (Param.Direction != EScriptParamDirection::In)
			Text += Utf8(LexToString(Param.Direction)) + " ";
		Text += Utf8(Param.Type.GetName()) + " " + Utf8(Param.Name);
		if (Param.bHasDefault)
			Text += " = " + DefaultText(Param);
	}
	Text += ")";
	if (!Function.ReturnType.IsVoid())
		Text += " -> " + Utf8(Function.ReturnType.GetName());
	return Text;
}

std::string DescribeSurfaceText(const FScriptRegistry& Registry)
{
	const TArray<const FScriptClass*> Classes = Registry.GetClasses();
	const TArray<const FScriptEvent*> Events = Registry.GetEvents();
	const TArray<const FScriptEnum*> Enums = Registry.GetEnums();
	const TArray<const FScriptStruct*> Structs = Registry.GetStructs();
	int32 NumFunctions = 0;
	for (const FScriptClass* Class : Classes)
		NumFunctions += int32(Class->Functions.size());

	std::string Text = "Script surface: " + std::to_string(Classes.Num()) + " classes, " +
	                   std::to_string(NumFunctions) + " functions, " + std::to_string(Structs.Num()) + " structs, " +
	                   std::to_string(Enums.Num()) + " enums, " + std::to_string(Events.Num()) + " events\n";

	// Category -> class -> the class's members in that category.
	struct FEntries
	{
		TArray<const FScriptFunction*> Functions;
		TArray<const FScriptProperty*> Properties;
	};
	std::map<std::string, std::map<std::string, std::pair<const FScriptClass*, FEntries>>> Palette;
	auto CategoryKey = [](const FString& Category)
	{ return Category.IsEmpty() ? std::string(NoCategory) : Utf8(Category); };
	for (const FScriptClass* Class : Classes)
	{
		for (const FScriptProperty& Property : Class->Properties)
		{
			auto& Slot = Palette[CategoryKey(Property.Category)][Utf8(Class->Name)];
			Slot.first = Class;
			Slot.second.Properties.Add(&Property);
		}
		for (const auto& Function : Class->Functions)
		{
			auto& Slot = Palette[CategoryKey(Function->Category)][Utf8(Class->Name)];
			Slot.first = Class;
			Slot.second.Functions.Add(Function.get());
		}
		if (Class->Properties.IsEmpty() && Class->Functions.empty())
			Palette[CategoryKey(Class->Category)][Utf8(Class->Name)].first = Class;
	}
	for (auto& [Category, ClassesInCategory] : Palette)
	{
		Text += "\n" + Category + "\n";
		for (auto& [ClassName, Entry] : ClassesInCategory)
		{
			const FScriptClass& Class = *Entry.first;
			Text += "  " + ClassName + " : " + Utf8(Class.BaseName);
			if (!Class.ScriptAlias.IsEmpty())
				Text += "  (script name " + Utf8(Class.ScriptAlias) + ")";
			Text += MetadataText(Class.Metadata) + "\n";
			for (const FScriptProperty* Property : Entry.second.Properties)
				Text += "    " + PropertyText(*Property) + "\n";
			Entry.second.Functions.Sort([](const FScriptFunction* A, const FScriptFunction* B)
			                            { return LessIgnoringCase(A->Name, B->Name); });
			for (const FScriptFunction* Function : Entry.second.Functions)
				Text += std::string("    ") + (Function->bStatic ? "static " : "") + DescribeSignature(*Function) +
				        MetadataText(Function->Metadata) + "\n";
		}
	}

	Text += "\nEvents\n";
	for (const FScriptEvent* Event : Events)
	{
		Text += "  " + Utf8(Event->Name) + "(";
		for (int32 I = 0; I < Event->Params.Num(); ++I)
			Text += (I ? ", " : "") + Utf8(Event->Params[I].TypeText) + " " + Utf8(Event->Params[I].Name);
		Text += ")\n";
	}
	Text += "\nEnums\n";
	for (const FScriptEnum* Enum : Enums)
	{
		Text += "  " + Utf8(Enum->Name) + (Enum->bBlueprintType ? "  [BlueprintType]" : "") + ": ";
		for (int32 I = 0; I < Enum->Values.Num(); ++I)
			Text += (I ? ", " : "") + Utf8(Enum->Values[I].Name) + " = " + std::to_string(Enum->Values[I].Value);
		Text += "\n";
	}
	Text += "\nStructs\n";
	for (const FScriptStruct* Struct : Structs)
	{
		Text += "  " + Utf8(Struct->Name) + (Struct->bBlueprintType ? "  [BlueprintType]" : "") +
		        (Struct->Fields.IsEmpty() ? "  (no script-visible fields)" : "") + "\n";
		for (const FScriptField& Field : Struct->Fields)
			Text += "    " + Utf8(Field.Type.GetName()) + " " + Utf8(Field.Name) + "  (" + Utf8(Field.Category) + ")\n";
	}
	return Text;
}

// ---- The surface as JSON ----

namespace
{
void WriteMetadata(FJsonText& Out, const TMap<FString, FString>& Metadata)
{
	Out.Key("metadata").BeginObject();
	for (const auto& [Key, Value] : Metadata)
		Out.Key(Key).String(Value);
	Out.EndObject();
}

void WriteFunction(FJsonText& Out, const FScriptFunction& Function)
{
	Out.BeginObject();
	Out.Key("class").String(Function.Class ? Function.Class->Name : FString());
	Out.Key("name").String(Function.Name);
	Out.Key("category").String(Function.Category);
	Out.Key("static").Bool(Function.bStatic);
	Out.Key("returns");
	if (Function.ReturnType.IsVoid())
		Out.Null();
	else
		Out.String(Function.ReturnType.GetName());
	Out.Key("params").BeginArray();
	for (const FScriptParam& Param : Function.Params)
	{
		Out.BeginObject();
		Out.Key("name").String(Param.Name);
		Out.Key("type").String(Param.Type.GetName());
		Out.Key("direction").String(LexToString(Param.Direction));
		if (Param.bHasDefault)
		{
			Out.Key("default");
			WriteScriptValue(Out, Param.DefaultValue, Param.Type);
		}
		Out.EndObject();
	}
	Out.EndArray();
	WriteMetadata(Out, Function.Metadata);
	Out.EndObject();
}
} // namespace

void WriteSurfaceJson(FJsonText& Out, const FScriptRegistry& Registry)
{
	Out.BeginObject();
	Out.Key("classes").BeginArray();
	for (const FScriptClass* Class : Registry.GetClasses())
	{
		Out.BeginObject();
		Out.Key("name").String(Class->Name);
		Out.Key("base").String(Class->BaseName);
		Out.Key("category").String(Class->Category);
		if (!Class->ScriptAlias.IsEmpty())
			Out.Key("scriptName").String(Class->ScriptAlias);
		WriteMetadata(Out, Class->Metadata);
		Out.Key("properties").BeginArray();
		for (const FScriptProperty& Property : Class->Properties)
		{
			Out.BeginObject();
			Out.Key("name").String(Property.Name);
			Out.Key("type").String(Property.Type.GetName());
			Out.Key("access").String(LexToString(Property.Access));
			Out.Key("category").String(Property.Category);
			if (!Property.DefaultText.IsEmpty())
			{
				FScriptValue Default;
				Out.Key("default");
				if (FScriptRegistry::ParseDefaultText(Property.Type, Property.DefaultText, Default))
					WriteScriptValue(Out, Default, Property.Type);
				else
					Out.String(Property.DefaultText);
			}
			Out.EndObject();
		}
		Out.EndArray();
		Out.Key("functions").BeginArray();
		for (const auto& Function : Class->Functions)
			Out.String(Function->Name);
		Out.EndArray();
		Out.EndObject();
	}
	Out.EndArray();

	Out.Key("functions").BeginArray();
	for (const FScriptClass* Class : Registry.GetClasses())
		for (const auto& Function : Class->Functions)
			WriteFunction(Out, *Function);
	Out.EndArray();

	Out.Key("events").BeginArray();
	for (const FScriptEvent* Event : Registry.GetEvents())
	{
		Out.BeginObject();
		Out.Key("name").String(Event->Name);
		Out.Key("params").BeginArray();
		for (const FScriptEventParam& Param : Event->Params)
		{
			Out.BeginObject();
			Out.Key("name").String(Param.Name);
			Out.Key("type").String(Param.TypeText);
			Out.EndObject();
		}
		Out.EndArray();
		Out.EndObject();
	}
	Out.EndArray();

	Out.Key("enums").BeginArray();
	for (const FScriptEnum* Enum : Registry.GetEnums())
	{
		Out.BeginObject();
		Out.Key("name").String(Enum->Name);
		Out.Key("blueprintType").Bool(Enum->bBlueprintType);
		Out.Key("values").BeginArray();
		for (const FScriptEnumEntry& Entry : Enum->Values)
		{
			Out.BeginObject();
			Out.Key("name").String(Entry.Name);
			Out.Key("value").Integer(Entry.Value);
			Out.EndObject();
		}
		Out.EndArray();
		Out.EndObject();
	}
	Out.EndArray();

	Out.Key("structs").BeginArray();
	for (const FScriptStruct* Struct : Registry.GetStructs())
	{
		Out.BeginObject();
		Out.Key("name").String(Struct->Name);
		Out.Key("blueprintType").Bool(Struct->bBlueprintType);
		Out.Key("fields").BeginArray();
		for (const FScriptField& Field : Struct->Fields)
		{
			Out.BeginObject();
			Out.Key("name").String(Field.Name);
			Out.Key("type").String(Field.Type.GetName());
			Out.Key("category").String(Field.Category);
			Out.EndObject();
		}
		Out.EndArray();
		Out.EndObject();
	}
	Out.EndArray();
	Out.EndObject();
}
