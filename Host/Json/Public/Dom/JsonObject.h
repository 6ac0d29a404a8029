// FJsonObject: a JSON object, the members of which are named values.
//
// Values maps each key to a shared value. Lookup ignores ASCII letter case
// ("Hips" finds "hips"), iteration follows insertion order, and setting an
// existing key (in any spelling) replaces its value and keeps the first
// spelling. A parsed document with a key twice keeps the later value.
//
// Reading a member:
//  - Get*Field returns the member's value. A missing member (or one holding a
//    null pointer) gives the neutral value (0, false, empty string, an empty
//    array, a null object pointer) and writes one Warning line under LogJson
//    naming the field; a member of another kind (JSON null included) gives
//    the neutral value with one Warning line naming the field and both
//    kinds. There is no conversion across kinds.
//  - GetIntegerField truncates toward zero and clamps to the int32 range.
//  - TryGet*Field succeeds only for a present member of the matching kind
//    (and, for integer outputs, a value in range, as FJsonValue::TryGetNumber
//    says); it writes its output only on success and never logs.
//  - TryGetArrayField and TryGetObjectField hand out pointers into the
//    member's value; they stay valid while that value lives and the member
//    is not replaced.
//  - GetArrayField and GetObjectField return references that stay valid
//    while the member is not replaced (neutral results are shared statics).
//
// SetObjectField with a null pointer stores a JSON null.
//
// An object is not synchronised: share one between threads only to read.
#pragma once

#include "Containers/Map.h"
#include "Dom/JsonValue.h"

class HOST_API FJsonObject
{
public:
	TMap<FString, TSharedPtr<FJsonValue>> Values;

	bool HasField(const FString& FieldName) const;
	template <EJson JsonType> bool HasTypedField(const FString& FieldName) const
	{
		return HasFieldOfType(FieldName, JsonType);
	}
	// The member's value, or null when missing. Never logs.
	TSharedPtr<FJsonValue> TryGetField(const FString& FieldName) const;
	// The member's value when present and of kind JsonType (any kind for
	// EJson::None); otherwise a fresh null value and one Warning line.
	template <EJson JsonType> TSharedPtr<FJsonValue> GetField(const FString& FieldName) const
	{
		return GetFieldOfType(FieldName, JsonType);
	}
	void SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value);
	void RemoveField(const FString& FieldName);

	double GetNumberField(const FString& FieldName) const;
	int32 GetIntegerField(const FString& FieldName) const;
	bool GetBoolField(const FString& FieldName) const;
	FString GetStringField(const FString& FieldName) const;
	const TArray<TSharedPtr<FJsonValue>>& GetArrayField(const FString& FieldName) const;
	const TSharedPtr<FJsonObject>& GetObjectField(const FString& FieldName) const;

	bool TryGetNumberField(const FString& FieldName, double& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, float& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int32& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint32& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int64& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint64& OutNumber) const;
	bool TryGetStringField(const FString& FieldName, FString& OutString) const;
	bool TryGetBoolField(const FString& FieldName, bool& OutBool) const;
	bool TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const;
	bool TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const;

	void SetNumberField(const FString& FieldName, double Number);
	void SetStringField(const FString& FieldName, const FString& StringValue);
	void SetBoolField(const FString& FieldName, bool bValue);
	void SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array);
	void SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject);

private:
	bool HasFieldOfType(const FString& FieldName, EJson JsonType) const;
	TSharedPtr<FJsonValue> GetFieldOfType(const FString& FieldName, EJson JsonType) const;
	// The member's value when present and of kind JsonType; otherwise null
	// and, with bWarn, one Warning line.
	const FJsonValue* FindField(const FString& FieldName, EJson JsonType, bool bWarn) const;
};
