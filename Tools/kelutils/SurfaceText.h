// The script surface as people and tools read it, and script values as
// command-line text and JSON.
//
// Values in JSON: bool, integers and floating numbers as JSON numbers and
// booleans; FString as strings; enums by value name (by number when no name
// has the value); TArray<uint8> as arrays of numbers; TArray<FString> as
// arrays of strings; structs as objects of their script-visible fields;
// objects as {"class": name, "id": unique id}, or null.
//
// Values from the command line (ParseScriptArgument): FString as the text
// itself; integers and floating numbers in decimal; bools as true, false, 1
// or 0; enums by value name or number (0 to 255); arrays and structs as the
// JSON forms above (a struct object may leave fields out: they keep the
// default). Objects cannot be given.
#pragma once

#include "CoreMinimal.h"
#include "Harness/ScriptRegistry.h"
#include "JsonText.h"

#include <string>

void WriteScriptValue(FJsonText& Out, const FScriptValue& Value, const FScriptType& Type);

// False, with the reason in Error, when Text does not read as Type.
bool ParseScriptArgument(const FScriptType& Type, const FString& Text, FScriptValue& OutValue, FString& OutError);

// "CombinePath(FString dir, FString fileName) -> FString", with out/ref
// marks and defaults ("int32 tts_speed = 50", "ref float val").
std::string DescribeSignature(const FScriptFunction& Function);

// The whole surface grouped by script category, as a node palette shows it.
std::string DescribeSurfaceText(const FScriptRegistry& Registry);

// The whole surface as one JSON object (classes, functions, events, enums,
// structs).
void WriteSurfaceJson(FJsonText& Out, const FScriptRegistry& Registry);
