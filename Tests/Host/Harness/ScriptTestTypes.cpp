/*
 * Implements the small functions the script tests call and registers them, with their types, in
 * the script registry. Most bodies are trivial on purpose: each shows one way a value can cross
 * the boundary, such as a copy, a ref, an out parameter, an array, a struct or an object pointer.
 * RegisterScriptTestTypes describes them by hand, so names, ref marks and default texts there must
 * be kept in step with the C++ signatures. Fire and FireLater add the event side, at once or from
 * a later game-thread task.
 */
#include "ScriptTestTypes.h"

#include "Harness/EngineLoop.h"
#include "Harness/ScriptBinding.h"

#include <algorithm>

UScriptTestObject* UScriptTestObject::Create()
{
	return NewObject<UScriptTestObject>();
}

void UScriptTestObject::Fire(bool ok, const FString& text)
{
	// Named so that its buffer is still alive while Bytes is built from it. The size counts UTF-8
	// bytes, not characters: "é" is one character and two bytes.
	const std::string Utf8 = text.ToUtf8();
	const TArray<uint8> Bytes(reinterpret_cast<const uint8*>(Utf8.data()), int32(Utf8.size()));
	OnDone.Broadcast(ok, text, Bytes);
}

int32 UScriptTestObject::Bump(int32& counter, int32 step)
{
	counter += step;
	return counter;
}

FString UScriptTestObject::Describe() const
{
	// A new object, with an empty Label and Level 3, gives ":3". Level is not registered as a
	// property, so script sees it only in this text.
	return Label + TEXT(":") + FString::FromInt(Level);
}

UScriptTestChild* UScriptTestChild::CreateChild()
{
	return NewObject<UScriptTestChild>();
}

FString UScriptTestLib::Greet(const FString& name, const FString& greeting, int32 times, bool shout)
{
	// For the name "Ann" the defaults give "Hello Ann;Hello Ann;". With times at zero or below the
	// result is empty, and shout raises the whole text, name included.
	FString Out;
	for (int32 I = 0; I < times; ++I)
		Out += greeting + TEXT(" ") + name + TEXT(";");
	return shout ? Out.ToUpper() : Out;
}

bool UScriptTestLib::Accumulate(float& val, float delta, float limit)
{
	// The limit is taken off once per call at most, and reaching it exactly counts: 0.5 + 0.5 with
	// limit 1.0 gives true and leaves 0.
	val += delta;
	if (val >= limit)
	{
		val -= limit;
		return true;
	}
	return false;
}

void UScriptTestLib::SplitAt(const FString& text, int32 at, FString& left, FString& right)
{
	left = text.Left(at);
	right = text.Mid(at);
}

FString UScriptTestLib::ModeName(EScriptTestMode mode)
{
	switch (mode)
	{
	case EScriptTestMode::Fast:
		return TEXT("fast");
	case EScriptTestMode::Slow:
		return TEXT("slow");
	case EScriptTestMode::Careful:
		return TEXT("careful");
	}
	// Reached only by a value outside the enum, since script can pass any byte: 9 gives "mode 9".
	return FString::Printf(TEXT("mode %d"), int32(mode));
}

EScriptTestMode UScriptTestLib::NextMode(EScriptTestMode mode)
{
	// The 3 is the number of modes and must change if a mode is added. Careful wraps to Fast.
	return EScriptTestMode((uint8(mode) + 1) % 3);
}

TArray<uint8> UScriptTestLib::Reverse(TArray<uint8> bytes)
{
	// Reverses the by-value parameter in place, so the caller's array is untouched.
	std::reverse(bytes.begin(), bytes.end());
	return bytes;
}

FString UScriptTestLib::Join(TArray<FString> parts, const FString& separator)
{
	FString Out;
	// The separator goes before each part but the first. Empty parts keep theirs: "a", "", "b"
	// gives "a,,b".
	for (int32 I = 0; I < parts.Num(); ++I)
		Out += (I ? separator : FString()) + parts[I];
	return Out;
}

TArray<FString> UScriptTestLib::Words(const FString& text)
{
	TArray<FString> Out;
	FString Current;
	for (const TCHAR C : text.View())
	{
		// Only the space splits. Runs of spaces and spaces at either end add no empty words, so "
		// a  b " gives "a" and "b".
		if (C == TEXT(' '))
		{
			if (!Current.IsEmpty())
				Out.Add(Current);
			Current.Reset();
		}
		else
			Current.AppendChar(C);
	}
	// The last word has no space after it to push it out.
	if (!Current.IsEmpty())
		Out.Add(Current);
	return Out;
}

void UScriptTestLib::MakeRecord(float totalTime, FScriptTestRecord& record)
{
	// Built apart and then assigned, so nothing the caller's record held survives. Adding to
	// record.names directly would make it grow with each call on the same record.
	FScriptTestRecord Fresh;
	Fresh.id = 100;
	Fresh.totalTime = totalTime;
	Fresh.names.Add(TEXT("Hips"));
	record = Fresh;
}

void UScriptTestLib::Stretch(FScriptTestRecord& record, float factor)
{
	// Touches totalTime alone; id and names must come through a script's ref call unchanged.
	record.totalTime *= factor;
}

int64 UScriptTestLib::RecordId(FScriptTestRecord record)
{
	return record.id;
}

FString UScriptTestLib::ChangeCopy(FString text)
{
	text += TEXT("!");
	return text;
}

double UScriptTestLib::Half(double value)
{
	return value / 2.0;
}

UScriptTestObject* UScriptTestLib::Make(const FString& label)
{
	UScriptTestObject* Object = NewObject<UScriptTestObject>();
	Object->Label = label;
	// LastMade is one static slot, so the next Make replaces it.
	LastMade = Object;
	return Object;
}

void UScriptTestLib::FireLater(UScriptTestObject* object, int32 frames, const FString& text)
{
	// Counts down by queueing itself again: with frames 3 the tasks see 3, 2 and 1, and the third
	// fires. Zero or less fires in the first task. The text is captured by copy because the
	// caller's reference is gone by then, and the object weakly, so if it is collected meanwhile
	// the last task does nothing.
	FEngineLoop::Get().EnqueueGameThreadTask(
	    [Weak = TWeakObjectPtr<UScriptTestObject>(object), frames, text]
	    {
		    if (frames <= 1)
		    {
			    if (UScriptTestObject* Object = Weak.Get())
				    Object->Fire(true, text);
		    }
		    else
			    FireLater(Weak.Get(), frames - 1, text);
	    });
}

FString UScriptTestLib::LabelOf(UScriptTestObject* object)
{
	return object ? object->Label : FString(TEXT("<none>"));
}

void RegisterScriptTestTypes()
{
	// The initializer of a local static runs once per process, so every test's SetUp may call
	// this. Reg ends with the lambda, but what it registered stays.
	static const bool bRegistered = []
	{
		FScriptRegistration Reg(TEXT("ScriptTests"));
		// The order matters: the enum, the struct and the event come before the functions and
		// properties that use them. The default "Slow" of ModeName, for one, can only be read once
		// the enum's names are known.
		Reg.Enum<EScriptTestMode>(
		    "EScriptTestMode",
		    {{"Fast", EScriptTestMode::Fast}, {"Slow", EScriptTestMode::Slow}, {"Careful", EScriptTestMode::Careful}});
		Reg.Struct<FScriptTestRecord>("FScriptTestRecord")
		    .Field("id", &FScriptTestRecord::id, "Tests")
		    .Field("totalTime", &FScriptTestRecord::totalTime, "Tests");
		Reg.Event<FOnScriptTestDone>();

		const char* Cat = "Tests|Script";
		auto Object =
		    Reg.Class<UScriptTestObject>("UScriptTestObject", "UObject").Category(Cat).Metadata("BlueprintType");
		Object.Static("Create", &UScriptTestObject::Create, {});
		Object.Method("Fire", &UScriptTestObject::Fire, {{"ok"}, {"text"}});
		// The true marks counter as a ref. Without it a non-const reference is taken as an out
		// parameter, and script could not pass a starting value.
		Object.Method("Bump", &UScriptTestObject::Bump, {{"counter", nullptr, true}, {"step", "1"}});
		Object.Method("Describe", &UScriptTestObject::Describe, {});
		Object.Property("OnDone", &UScriptTestObject::OnDone, EScriptPropertyAccess::Assignable);
		Object.Property("bBusy", &UScriptTestObject::bBusy, EScriptPropertyAccess::ReadOnly, "false");
		Object.Property("Label", &UScriptTestObject::Label, EScriptPropertyAccess::ReadWrite);

		// Only the child's own members are listed; inherited ones are found through the base named
		// here.
		auto Child = Reg.Class<UScriptTestChild>("UScriptTestChild", "UScriptTestObject").Category(Cat);
		Child.Static("CreateChild", &UScriptTestChild::CreateChild, {});
		Child.Method("ChildOnly", &UScriptTestChild::ChildOnly, {});

		auto Actor = Reg.Class<AScriptTestActor>("AScriptTestActor", "AActor");
		Actor.Property("Speed", &AScriptTestActor::Speed, EScriptPropertyAccess::Editable, "60", "Motion");

		// A function pointer carries no default arguments, so those of Greet and Join are repeated
		// here as text. ModeName and Stretch have defaults only here: C++ callers must pass every
		// argument.
		auto Lib = Reg.Class<UScriptTestLib>("UScriptTestLib", "UBlueprintFunctionLibrary").Alias("Tests");
		Lib.Static("Greet", &UScriptTestLib::Greet,
		           {{"name"}, {"greeting", "Hello"}, {"times", "2"}, {"shout", "false"}}, Cat);
		Lib.Static("Accumulate", &UScriptTestLib::Accumulate, {{"val", nullptr, true}, {"delta"}, {"limit"}}, Cat);
		Lib.Static("SplitAt", &UScriptTestLib::SplitAt, {{"text"}, {"at"}, {"left"}, {"right"}}, Cat);
		Lib.Static("ModeName", &UScriptTestLib::ModeName, {{"mode", "Slow"}}, Cat);
		Lib.Static("NextMode", &UScriptTestLib::NextMode, {{"mode"}}, Cat);
		Lib.Static("Reverse", &UScriptTestLib::Reverse, {{"bytes"}}, Cat);
		Lib.Static("Join", &UScriptTestLib::Join, {{"parts"}, {"separator", ","}}, Cat);
		Lib.Static("Words", &UScriptTestLib::Words, {{"text"}}, Cat);
		Lib.Static("MakeRecord", &UScriptTestLib::MakeRecord, {{"totalTime"}, {"record"}}, Cat);
		Lib.Static("Stretch", &UScriptTestLib::Stretch, {{"record", nullptr, true}, {"factor", "2.0"}}, Cat);
		Lib.Static("RecordId", &UScriptTestLib::RecordId, {{"record"}}, Cat);
		Lib.Static("ChangeCopy", &UScriptTestLib::ChangeCopy, {{"text"}}, Cat);
		// Bound by reference because the metadata must go into the registered entry.
		FScriptFunction& Half = Lib.Static("Half", &UScriptTestLib::Half, {{"value"}}, "Tests|Math");
		Half.Metadata.Add(TEXT("CallableWithoutWorldContext"), FString());
		Lib.Static("Make", &UScriptTestLib::Make, {{"label"}}, Cat);
		Lib.Static("LabelOf", &UScriptTestLib::LabelOf, {{"object"}}, Cat);
		Lib.Static("FireLater", &UScriptTestLib::FireLater, {{"object"}, {"frames"}, {"text"}}, Cat);
		return true;
	}();
	(void)bRegistered;
}
