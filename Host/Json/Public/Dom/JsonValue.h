// FJsonValue: one value of a JSON document, in the engine's object model.
//
// A value is one of six kinds (EJson): Null, String, Number, Boolean, Array,
// Object. Each kind is its own class (FJsonValueString, FJsonValueNumber,
// ...); values are shared through TSharedPtr and are not changed once
// made, except through the containers they hold (an array value's items, an
// object value's members).
//
// Numbers are doubles. Strings are FString and may hold any code unit,
// NUL included.
//
// Reading:
//  - TryGet* succeeds only for a value of the matching kind and writes its
//    output only then. There is no conversion across kinds: a number is not
//    a string, a string "true" is not a boolean, null is nothing.
//  - TryGetNumber into an integer type truncates toward zero and succeeds
//    only when the truncated value lies in the type's range (200.7 gives 200
//    as int32; -1 fails for uint64; 1e30 fails for int64; NaN always fails).
//    Into float it narrows and always succeeds for a number.
//  - As* returns the value, or for a value of another kind the neutral value
//    (empty string, 0, false, an empty array, a null object pointer) and
//    writes one Warning line under LogJson naming both kinds.
//
// Comparison: operator== compares kind and content deeply; object members
// are matched by key ignoring letter case, member order does not matter.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Serialization/JsonTypes.h"
#include "Templates/SharedPointer.h"

class FJsonObject;

// The kind's name as written in log lines ("String", "Number", ...).
HOST_API const TCHAR* LexToString(EJson Type);

class HOST_API FJsonValue
{
public:
	virtual ~FJsonValue() = default;

	EJson Type = EJson::None;

	FString AsString() const;
	double AsNumber() const;
	bool AsBool() const;
	const TArray<TSharedPtr<FJsonValue>>& AsArray() const;
	const TSharedPtr<FJsonObject>& AsObject() const;
	bool IsNull() const { return Type == EJson::Null || Type == EJson::None; }

	virtual bool TryGetString(FString& OutString) const;
	virtual bool TryGetNumber(double& OutNumber) const;
	bool TryGetNumber(float& OutNumber) const;
	bool TryGetNumber(int32& OutNumber) const;
	bool TryGetNumber(uint32& OutNumber) const;
	bool TryGetNumber(int64& OutNumber) const;
	bool TryGetNumber(uint64& OutNumber) const;
	virtual bool TryGetBool(bool& OutBool) const;
	virtual bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const;
	virtual bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const;

	// Deep comparison (see the file comment). Null pointers equal each other.
	static bool CompareEqual(const FJsonValue& Lhs, const FJsonValue& Rhs);
	friend bool operator==(const FJsonValue& Lhs, const FJsonValue& Rhs) { return CompareEqual(Lhs, Rhs); }
	friend bool operator!=(const FJsonValue& Lhs, const FJsonValue& Rhs) { return !(Lhs == Rhs); }

	// Neutral results shared by every reader of a missing or mistyped value.
	static const TArray<TSharedPtr<FJsonValue>>& EmptyArray();
	static const TSharedPtr<FJsonObject>& NullObject();

protected:
	explicit FJsonValue(EJson InType) : Type(InType) {}
	FJsonValue(const FJsonValue&) = default;
	FJsonValue& operator=(const FJsonValue&) = default;

private:
	void WarnWrongKind(EJson Wanted) const;
};

class HOST_API FJsonValueNull final : public FJsonValue
{
public:
	FJsonValueNull() : FJsonValue(EJson::Null) {}
};

class HOST_API FJsonValueString final : public FJsonValue
{
public:
	explicit FJsonValueString(FString InValue) : FJsonValue(EJson::String), Value(std::move(InValue)) {}
	bool TryGetString(FString& OutString) const override
	{
		OutString = Value;
		return true;
	}
	const FString& GetValue() const { return Value; }

private:
	FString Value;
};

class HOST_API FJsonValueNumber final : public FJsonValue
{
public:
	explicit FJsonValueNumber(double InValue) : FJsonValue(EJson::Number), Value(InValue) {}
	bool TryGetNumber(double& OutNumber) const override
	{
		OutNumber = Value;
		return true;
	}
	using FJsonValue::TryGetNumber;
	double GetValue() const { return Value; }

private:
	double Value;
};

class HOST_API FJsonValueBoolean final : public FJsonValue
{
public:
	explicit FJsonValueBoolean(bool InValue) : FJsonValue(EJson::Boolean), Value(InValue) {}
	bool TryGetBool(bool& OutBool) const override
	{
		OutBool = Value;
		return true;
	}
	bool GetValue() const { return Value; }

private:
	bool Value;
};

class HOST_API FJsonValueArray final : public FJsonValue
{
public:
	explicit FJsonValueArray(TArray<TSharedPtr<FJsonValue>> InValue)
	    : FJsonValue(EJson::Array), Value(std::move(InValue))
	{
	}
	bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const override
	{
		OutArray = &Value;
		return true;
	}
	TArray<TSharedPtr<FJsonValue>>& GetValue() { return Value; }

private:
	TArray<TSharedPtr<FJsonValue>> Value;
};

class HOST_API FJsonValueObject final : public FJsonValue
{
public:
	explicit FJsonValueObject(TSharedPtr<FJsonObject> InValue) : FJsonValue(EJson::Object), Value(std::move(InValue)) {}
	bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const override
	{
		OutObject = &Value;
		return true;
	}

private:
	TSharedPtr<FJsonObject> Value;
};
