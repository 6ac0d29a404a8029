// The host's JSON service in one include: the object model (FJsonValue,
// FJsonObject), the reader and writer with their factories and print
// policies, and FJsonSerializer.
#pragma once

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
