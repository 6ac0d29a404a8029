#include "Dom/JsonObject.h"

#include "Logging/LogMacros.h"

#include <cmath>
#include <limits>

bool FJsonObject::HasField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field && Field->IsValid();
}

bool FJsonObject::HasFieldOfType(const FString& FieldName, EJson JsonType) const
{
	return FindField(FieldName, JsonType, false) != nullptr;
}

TSharedPtr<FJsonValue> FJsonObject::TryGetField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	return Field ? *Field : TSharedPtr<FJsonValue>();
}

const FJsonValue* FJsonObject::FindField(const FString& FieldName, EJson JsonType, bool bWarn) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	if (!Field || !Field->IsValid())
	{
		if (bWarn)
			UE_LOG(LogJson, Warning, TEXT("Field '%s' was not found."), *FieldName);
		return nullptr;
	}
	const FJsonValue* Value = Field->Get();
	if (JsonType != EJson::None && Value->Type != JsonType)
	{
		if (bWarn)
			UE_LOG(LogJson, Warning, TEXT("Field '%s' is of kind %s, read as %s."), *FieldName,
			       LexToString(Value->Type), LexToString(JsonType));
		return nullptr;
	}
	return Value;
}

TSharedPtr<FJsonValue> FJsonObject::GetFieldOfType(const FString& FieldName, EJson JsonType) const
{
	if (FindField(FieldName, JsonType, true))
		return *Values.Find(FieldName);
	return MakeShared<FJsonValueNull>();
}

void FJsonObject::SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value)
{
	Values.Add(FieldName, Value);
}

void FJsonObject::RemoveField(const FString& FieldName)
{
	Values.Remove(FieldName);
}

double FJsonObject::GetNumberField(const FString& FieldName) const
{
	double Out = 0.0;
	if (const FJsonValue* Value = FindField(FieldName, EJson::Number, true))
		Value->TryGetNumber(Out);
	return Out;
}

int32 FJsonObject::GetIntegerField(const FString& FieldName) const
{
	const double Number = GetNumberField(FieldName);
	if (std::isnan(Number))
		return 0;
	if (Number <= -2147483648.0)
		return std::numeric_limits<int32>::min();
	if (Number >= 2147483647.0)
		return std::numeric_limits<int32>::max();
	return int32(Number);
}

bool FJsonObject::GetBoolField(const FString& FieldName) const
{
	bool Out = false;
	if (const FJsonValue* Value = FindField(FieldName, EJson::Boolean, true))
		Value->TryGetBool(Out);
	return Out;
}

FString FJsonObject::GetStringField(const FString& FieldName) const
{
	FString Out;
	if (const FJsonValue* Value = FindField(FieldName, EJson::String, true))
		Value->TryGetString(Out);
	return Out;
}

const TArray<TSharedPtr<FJsonValue>>& FJsonObject::GetArrayField(const FString& FieldName) const
{
	const TArray<TSharedPtr<FJsonValue>>* Out = nullptr;
	if (const FJsonValue* Value = FindField(FieldName, EJson::Array, true); Value && Value->TryGetArray(Out))
		return *Out;
	return FJsonValue::EmptyArray();
}

const TSharedPtr<FJsonObject>& FJsonObject::GetObjectField(const FString& FieldName) const
{
	const TSharedPtr<FJsonObject>* Out = nullptr;
	if (const FJsonValue* Value = FindField(FieldName, EJson::Object, true); Value && Value->TryGetObject(Out))
		return *Out;
	return FJsonValue::NullObject();
}

namespace
{
template <typename T> bool TryGetNumberOf(const FJsonObject& Object, const FString& FieldName, T& Out)
{
	const TSharedPtr<FJsonValue>* Field = Object.Values.Find(FieldName);
	return Field && Field->IsValid() && (*Field)->TryGetNumber(Out);
}
} // namespace

bool FJsonObject::TryGetNumberField(const FString& FieldName, double& OutNumber) const
{
	return TryGetNumberOf(*this, FieldName, OutNumber);
}
bool FJsonObject::TryGetNumberField(const FString& FieldName, float& OutNumber) const
{
	return TryGetNumberOf(*this, FieldName, OutNumber);
}
bool FJsonObject::TryGetNumberField(const FString& FieldName, int32& OutNumber) const
{
	return TryGetNumberOf(*this, FieldName, OutNumber);
}
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint32& OutNumber) const
{
	return TryGetNumberOf(*this, FieldName, OutNumber);
}
bool FJsonObject::TryGetNumberField(const FString& FieldName, int64& OutNumber) const
{
	return TryGetNumberOf(*this, FieldName, OutNumber);
}
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint64& OutNumber) const
{
	return TryGetNumberOf(*this, FieldName, OutNumber);
}

bool FJsonObject::TryGetStringField(const FString& FieldName, FString& OutString) const
{
	const FJsonValue* Value = FindField(FieldName, EJson::String, false);
	return Value && Value->TryGetString(OutString);
}

bool FJsonObject::TryGetBoolField(const FString& FieldName, bool& OutBool) const
{
	const FJsonValue* Value = FindField(FieldName, EJson::Boolean, false);
	return Value && Value->TryGetBool(OutBool);
}

bool FJsonObject::TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	const FJsonValue* Value = FindField(FieldName, EJson::Array, false);
	return Value && Value->TryGetArray(OutArray);
}

bool FJsonObject::TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const
{
	const FJsonValue* Value = FindField(FieldName, EJson::Object, false);
	return Value && Value->TryGetObject(OutObject);
}

void FJsonObject::SetNumberField(const FString& FieldName, double Number)
{
	Values.Add(FieldName, MakeShared<FJsonValueNumber>(Number));
}

void FJsonObject::SetStringField(const FString& FieldName, const FString& StringValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueString>(StringValue));
}

void FJsonObject::SetBoolField(const FString& FieldName, bool bValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueBoolean>(bValue));
}

void FJsonObject::SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array)
{
	Values.Add(FieldName, MakeShared<FJsonValueArray>(Array));
}

void FJsonObject::SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject)
{
	if (JsonObject.IsValid())
		Values.Add(FieldName, MakeShared<FJsonValueObject>(JsonObject));
	else
		Values.Add(FieldName, MakeShared<FJsonValueNull>());
}
