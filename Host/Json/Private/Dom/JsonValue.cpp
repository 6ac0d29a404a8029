#include "Dom/JsonValue.h"

#include "Dom/JsonObject.h"
#include "Logging/LogMacros.h"

#include <cmath>
#include <limits>

namespace
{
// Truncates toward zero; true when the result lies in T's range.
template <typename T> bool NarrowToInteger(double Value, T& Out)
{
	const double Truncated = std::trunc(Value);
	constexpr double Low = double(std::numeric_limits<T>::min()); // 0 or -2^n: exact
	const double HighExclusive = std::ldexp(1.0, std::numeric_limits<T>::digits);
	if (!(Truncated >= Low && Truncated < HighExclusive)) // NaN fails here too
		return false;
	Out = T(Truncated);
	return true;
}
} // namespace

const TCHAR* LexToString(EJson Type)
{
	switch (Type)
	{
	case EJson::None:
		return TEXT("None");
	case EJson::Null:
		return TEXT("Null");
	case EJson::String:
		return TEXT("String");
	case EJson::Number:
		return TEXT("Number");
	case EJson::Boolean:
		return TEXT("Boolean");
	case EJson::Array:
		return TEXT("Array");
	case EJson::Object:
		return TEXT("Object");
	}
	return TEXT("None");
}

const TArray<TSharedPtr<FJsonValue>>& FJsonValue::EmptyArray()
{
	static const TArray<TSharedPtr<FJsonValue>> Empty;
	return Empty;
}

const TSharedPtr<FJsonObject>& FJsonValue::NullObject()
{
	static const TSharedPtr<FJsonObject> Null;
	return Null;
}

void FJsonValue::WarnWrongKind(EJson Wanted) const
{
	UE_LOG(LogJson, Warning, TEXT("Json value of kind %s read as %s."), LexToString(Type), LexToString(Wanted));
}

FString FJsonValue::AsString() const
{
	FString Out;
	if (!TryGetString(Out))
		WarnWrongKind(EJson::String);
	return Out;
}

double FJsonValue::AsNumber() const
{
	double Out = 0.0;
	if (!TryGetNumber(Out))
		WarnWrongKind(EJson::Number);
	return Out;
}

bool FJsonValue::AsBool() const
{
	bool Out = false;
	if (!TryGetBool(Out))
		WarnWrongKind(EJson::Boolean);
	return Out;
}

const TArray<TSharedPtr<FJsonValue>>& FJsonValue::AsArray() const
{
	const TArray<TSharedPtr<FJsonValue>>* Out = nullptr;
	if (!TryGetArray(Out))
	{
		WarnWrongKind(EJson::Array);
		return EmptyArray();
	}
	return *Out;
}

const TSharedPtr<FJsonObject>& FJsonValue::AsObject() const
{
	const TSharedPtr<FJsonObject>* Out = nullptr;
	if (!TryGetObject(Out))
	{
		WarnWrongKind(EJson::Object);
		return NullObject();
	}
	return *Out;
}

bool FJsonValue::TryGetString(FString&) const
{
	return false;
}
bool FJsonValue::TryGetNumber(double&) const
{
	return false;
}
bool FJsonValue::TryGetBool(bool&) const
{
	return false;
}
bool FJsonValue::TryGetArray(const TArray<TSharedPtr<FJsonValue>>*&) const
{
	return false;
}
bool FJsonValue::TryGetObject(const TSharedPtr<FJsonObject>*&) const
{
	return false;
}

bool FJsonValue::TryGetNumber(float& OutNumber) const
{
	double Value = 0.0;
	if (!TryGetNumber(Value))
		return false;
	OutNumber = float(Value);
	return true;
}

bool FJsonValue::TryGetNumber(int32& OutNumber) const
{
	double Value = 0.0;
	return TryGetNumber(Value) && NarrowToInteger(Value, OutNumber);
}

bool FJsonValue::TryGetNumber(uint32& OutNumber) const
{
	double Value = 0.0;
	return TryGetNumber(Value) && NarrowToInteger(Value, OutNumber);
}

bool FJsonValue::TryGetNumber(int64& OutNumber) const
{
	double Value = 0.0;
	return TryGetNumber(Value) && NarrowToInteger(Value, OutNumber);
}

bool FJsonValue::TryGetNumber(uint64& OutNumber) const
{
	double Value = 0.0;
	return TryGetNumber(Value) && NarrowToInteger(Value, OutNumber);
}

namespace
{
bool ObjectsEqual(const TSharedPtr<FJsonObject>& A, const TSharedPtr<FJsonObject>& B)
{
	if (!A.IsValid() || !B.IsValid())
		return A.IsValid() == B.IsValid();
	if (A->Values.Num() != B->Values.Num())
		return false;
	for (const auto& Member : A->Values)
	{
		const TSharedPtr<FJsonValue>* Other = B->Values.Find(Member.Key);
		if (!Other)
			return false;
		if (!Member.Value.IsValid() || !Other->IsValid())
		{
			if (Member.Value.IsValid() != Other->IsValid())
				return false;
			continue;
		}
		if (!FJsonValue::CompareEqual(*Member.Value, **Other))
			return false;
	}
	return true;
}
} // namespace

bool FJsonValue::CompareEqual(const FJsonValue& Lhs, const FJsonValue& Rhs)
{
	if (Lhs.Type != Rhs.Type)
		return false;
	switch (Lhs.Type)
	{
	case EJson::None:
	case EJson::Null:
		return true;
	case EJson::String:
	{
		FString A, B;
		Lhs.TryGetString(A);
		Rhs.TryGetString(B);
		return A == B;
	}
	case EJson::Number:
	{
		double A = 0.0, B = 0.0;
		Lhs.TryGetNumber(A);
		Rhs.TryGetNumber(B);
		return A == B;
	}
	case EJson::Boolean:
	{
		bool A = false, B = false;
		Lhs.TryGetBool(A);
		Rhs.TryGetBool(B);
		return A == B;
	}
	case EJson::Array:
	{
		const TArray<TSharedPtr<FJsonValue>>& A = Lhs.AsArray();
		const TArray<TSharedPtr<FJsonValue>>& B = Rhs.AsArray();
		if (A.Num() != B.Num())
			return false;
		for (int32 I = 0; I < A.Num(); ++I)
		{
			if (!A[I].IsValid() || !B[I].IsValid())
			{
				if (A[I].IsValid() != B[I].IsValid())
					return false;
				continue;
			}
			if (!CompareEqual(*A[I], *B[I]))
				return false;
		}
		return true;
	}
	case EJson::Object:
		return ObjectsEqual(Lhs.AsObject(), Rhs.AsObject());
	}
	return false;
}
