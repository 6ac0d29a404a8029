#include "Json.h"
#include "Support/TestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
TSharedPtr<FJsonObject> Parse(const TCHAR* Text)
{
	TSharedPtr<FJsonObject> Object;
	EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object)) << FString(Text);
	return Object;
}

// One member of every kind.
TSharedPtr<FJsonObject> EveryKind()
{
	return Parse(TEXT("{\"s\":\"5\",\"n\":1.5,\"b\":true,\"a\":[1],\"o\":{\"x\":1},\"z\":null}"));
}

TArray<FCapturedLogLine> JsonLines(const FLogCapture& Capture)
{
	TArray<FCapturedLogLine> Out;
	for (const auto& Line : Capture.Lines())
		if (Line.Category == TEXT("LogJson"))
			Out.Add(Line);
	return Out;
}
} // namespace

TEST(JsonObject, LookupIgnoresLetterCase)
{
	const auto Object = Parse(TEXT("{\"Hips\":{\"Pos\":[1,2,3]},\"frameIndex\":7}"));
	EXPECT_TRUE(Object->HasField(TEXT("hips")));
	EXPECT_TRUE(Object->HasTypedField<EJson::Object>(TEXT("HIPS")));
	EXPECT_FALSE(Object->HasTypedField<EJson::Array>(TEXT("Hips")));
	const TSharedPtr<FJsonObject>& Hips = Object->GetObjectField(TEXT("hIPS"));
	ASSERT_TRUE(Hips.IsValid());
	EXPECT_EQ(Hips->GetArrayField(TEXT("pos")).Num(), 3);
	uint64 Frame = 0;
	EXPECT_TRUE(Object->TryGetNumberField(TEXT("FRAMEINDEX"), Frame));
	EXPECT_EQ(Frame, 7u);
}

// A missing member and a member of another kind read as the neutral value
// and write exactly one Warning naming the field.
TEST(JsonObject, GetFieldGivesNeutralValueAndOneWarning)
{
	const auto Object = EveryKind();
	struct FCase
	{
		const TCHAR* Field;
		std::function<bool(const FJsonObject&, const FString&)> ReadsNeutral;
		const char* What;
	};
	const auto Number = [](const FJsonObject& O, const FString& F) { return O.GetNumberField(F) == 0.0; };
	const auto Integer = [](const FJsonObject& O, const FString& F) { return O.GetIntegerField(F) == 0; };
	const auto Bool = [](const FJsonObject& O, const FString& F) { return !O.GetBoolField(F); };
	const auto String = [](const FJsonObject& O, const FString& F) { return O.GetStringField(F).IsEmpty(); };
	const auto Array = [](const FJsonObject& O, const FString& F) { return O.GetArrayField(F).IsEmpty(); };
	const auto Obj = [](const FJsonObject& O, const FString& F) { return !O.GetObjectField(F).IsValid(); };
	const auto TypedField = [](const FJsonObject& O, const FString& F)
	{ return O.GetField<EJson::Number>(F)->Type == EJson::Null; };
	const FCase Cases[] = {
	    {TEXT("missing"), Number, "number"},
	    {TEXT("missing"), Integer, "integer"},
	    {TEXT("missing"), Bool, "bool"},
	    {TEXT("missing"), String, "string"},
	    {TEXT("missing"), Array, "array"},
	    {TEXT("missing"), Obj, "object"},
	    {TEXT("missing"), TypedField, "typed field"},
	    {TEXT("s"), Number, "string as number"},
	    {TEXT("s"), Integer, "string as integer"},
	    {TEXT("s"), Bool, "string as bool"},
	    {TEXT("n"), String, "number as string"},
	    {TEXT("b"), Number, "bool as number"},
	    {TEXT("o"), Array, "object as array"},
	    {TEXT("a"), Obj, "array as object"},
	    {TEXT("z"), Obj, "null as object"},
	    {TEXT("z"), String, "null as string"},
	    {TEXT("s"), TypedField, "string as typed number"},
	};
	for (const auto& C : Cases)
	{
		FLogCapture Capture;
		EXPECT_TRUE(C.ReadsNeutral(*Object, C.Field)) << C.What;
		const auto Lines = JsonLines(Capture);
		ASSERT_EQ(Lines.Num(), 1) << C.What;
		EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Warning) << C.What;
		EXPECT_TRUE(Lines[0].Text.Contains(FString(TEXT("'")) + C.Field + TEXT("'")))
		    << C.What << ": " << Lines[0].Text;
	}
}

TEST(JsonObject, PresentMembersReadSilently)
{
	const auto Object = EveryKind();
	FLogCapture Capture;
	EXPECT_EQ(Object->GetNumberField(TEXT("n")), 1.5);
	EXPECT_EQ(Object->GetIntegerField(TEXT("n")), 1);
	EXPECT_TRUE(Object->GetBoolField(TEXT("b")));
	EXPECT_EQ(Object->GetStringField(TEXT("s")), FString(TEXT("5")));
	EXPECT_EQ(Object->GetArrayField(TEXT("a")).Num(), 1);
	EXPECT_EQ(Object->GetObjectField(TEXT("o"))->GetNumberField(TEXT("x")), 1.0);
	EXPECT_EQ(Object->GetField<EJson::None>(TEXT("z"))->Type, EJson::Null);
	EXPECT_TRUE(JsonLines(Capture).IsEmpty());
}

TEST(JsonObject, TryGetFormsFailSilentlyAndLeaveOutputs)
{
	const auto Object = EveryKind();
	FLogCapture Capture;
	double D = 9.0;
	int32 I = 9;
	uint64 U = 9;
	FString S = TEXT("keep");
	bool B = true;
	const TArray<TSharedPtr<FJsonValue>>* A = nullptr;
	const TSharedPtr<FJsonObject>* O = nullptr;
	for (const TCHAR* Field : {TEXT("missing"), TEXT("z")})
	{
		EXPECT_FALSE(Object->TryGetNumberField(Field, D));
		EXPECT_FALSE(Object->TryGetNumberField(Field, I));
		EXPECT_FALSE(Object->TryGetNumberField(Field, U));
		EXPECT_FALSE(Object->TryGetStringField(Field, S));
		EXPECT_FALSE(Object->TryGetBoolField(Field, B));
		EXPECT_FALSE(Object->TryGetArrayField(Field, A));
		EXPECT_FALSE(Object->TryGetObjectField(Field, O));
	}
	EXPECT_FALSE(Object->TryGetNumberField(TEXT("s"), D)); // no conversion across kinds
	EXPECT_FALSE(Object->TryGetStringField(TEXT("n"), S));
	EXPECT_FALSE(Object->TryGetBoolField(TEXT("s"), B));
	EXPECT_FALSE(Object->TryGetArrayField(TEXT("o"), A));
	EXPECT_FALSE(Object->TryGetObjectField(TEXT("a"), O));
	EXPECT_EQ(D, 9.0);
	EXPECT_EQ(I, 9);
	EXPECT_EQ(U, 9u);
	EXPECT_EQ(S, FString(TEXT("keep")));
	EXPECT_TRUE(B);
	EXPECT_EQ(A, nullptr);
	EXPECT_EQ(O, nullptr);
	EXPECT_TRUE(JsonLines(Capture).IsEmpty());

	ASSERT_TRUE(Object->TryGetArrayField(TEXT("A"), A));
	EXPECT_EQ(A->Num(), 1);
	ASSERT_TRUE(Object->TryGetObjectField(TEXT("O"), O));
	EXPECT_TRUE((*O)->HasField(TEXT("x")));
	EXPECT_TRUE(Object->TryGetStringField(TEXT("s"), S));
	EXPECT_EQ(S, FString(TEXT("5")));
}

TEST(JsonValue, AsFormsGiveNeutralValueForOtherKinds)
{
	const auto Object = EveryKind();
	FLogCapture Capture;
	const auto Str = Object->Values.FindRef(TEXT("s"));
	const auto Null = Object->Values.FindRef(TEXT("z"));
	EXPECT_EQ(Str->AsNumber(), 0.0);
	EXPECT_FALSE(Str->AsBool());
	EXPECT_TRUE(Object->Values.FindRef(TEXT("n"))->AsString().IsEmpty());
	EXPECT_TRUE(Null->AsArray().IsEmpty());
	EXPECT_FALSE(Null->AsObject().IsValid());
	EXPECT_TRUE(Null->IsNull());
	EXPECT_EQ(JsonLines(Capture).Num(), 5);
}

TEST(JsonValue, TryGetNumberTruncatesWithinRange)
{
	constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
	struct FCase
	{
		double Value;
		bool bInt32;
		int32 AsInt32;
		bool bInt64;
		int64 AsInt64;
		bool bUInt64;
		uint64 AsUInt64;
	};
	const FCase Cases[] = {
	    {200.7, true, 200, true, 200, true, 200},
	    {-200.7, true, -200, true, -200, false, 0},
	    {-0.5, true, 0, true, 0, true, 0},
	    {-1.0, true, -1, true, -1, false, 0},
	    {2147483647.9, true, 2147483647, true, 2147483647, true, 2147483647},
	    {2147483648.0, false, 0, true, 2147483648LL, true, 2147483648ULL},
	    {-2147483648.5, true, std::numeric_limits<int32>::min(), true, -2147483648LL, false, 0},
	    {-2147483649.0, false, 0, true, -2147483649LL, false, 0},
	    {9223372036854775808.0, false, 0, false, 0, true, 9223372036854775808ULL},
	    {-9223372036854775808.0, false, 0, true, std::numeric_limits<int64>::min(), false, 0},
	    {18446744073709549568.0, false, 0, false, 0, true, 18446744073709549568ULL},
	    {18446744073709551616.0, false, 0, false, 0, false, 0},
	    {1e30, false, 0, false, 0, false, 0},
	    {NaN, false, 0, false, 0, false, 0},
	};
	for (const auto& C : Cases)
	{
		const FJsonValueNumber Value(C.Value);
		int32 I32 = 0;
		int64 I64 = 0;
		uint64 U64 = 0;
		EXPECT_EQ(Value.TryGetNumber(I32), C.bInt32) << C.Value;
		EXPECT_EQ(Value.TryGetNumber(I64), C.bInt64) << C.Value;
		EXPECT_EQ(Value.TryGetNumber(U64), C.bUInt64) << C.Value;
		EXPECT_EQ(I32, C.AsInt32) << C.Value;
		EXPECT_EQ(I64, C.AsInt64) << C.Value;
		EXPECT_EQ(U64, C.AsUInt64) << C.Value;
	}
	// Through a member, and the integer read that clamps instead of failing.
	const auto Object = Parse(TEXT("{\"big\":1e10,\"neg\":-3.9,\"frameIndex\":12}"));
	int32 I32 = 0;
	EXPECT_FALSE(Object->TryGetNumberField(TEXT("big"), I32));
	EXPECT_EQ(Object->GetIntegerField(TEXT("big")), std::numeric_limits<int32>::max());
	EXPECT_EQ(Object->GetIntegerField(TEXT("neg")), -3);
	uint64 Frame = 0;
	EXPECT_TRUE(Object->TryGetNumberField(TEXT("frameIndex"), Frame));
	EXPECT_EQ(Frame, 12u);
	EXPECT_FALSE(Object->TryGetNumberField(TEXT("neg"), Frame));
}

TEST(JsonObject, SettersReplaceAndRemove)
{
	FJsonObject Object;
	Object.SetNumberField(TEXT("Speed"), 50);
	Object.SetStringField(TEXT("speed"), TEXT("fast")); // same member, first spelling kept
	Object.SetBoolField(TEXT("On"), true);
	Object.SetObjectField(TEXT("Child"), nullptr);
	Object.SetArrayField(TEXT("List"), {MakeShared<FJsonValueNumber>(1.0)});
	EXPECT_EQ(Object.Values.Num(), 4);
	EXPECT_EQ(Object.GetStringField(TEXT("SPEED")), FString(TEXT("fast")));
	EXPECT_TRUE(Object.HasTypedField<EJson::Null>(TEXT("child")));
	EXPECT_EQ(Object.Values.begin()->Key, FString(TEXT("Speed")));
	Object.RemoveField(TEXT("on"));
	EXPECT_FALSE(Object.HasField(TEXT("On")));
	Object.SetField(TEXT("Null"), nullptr);
	EXPECT_FALSE(Object.HasField(TEXT("Null"))); // a null pointer counts as missing
	EXPECT_FALSE(Object.TryGetField(TEXT("Null")).IsValid());
}
