// The host's JSON service in one include: the object model (FJsonValue,
// FJsonObject), the reader and writer with their factories and print
// policies, and FJsonSerializer.
#pragma once

#include "Json/JsonObject.h"
#include "Json/JsonPrintPolicy.h"
#include "Json/JsonReader.h"
#include "Json/JsonSerializer.h"
#include "Json/JsonValue.h"
#include "Json/JsonWriter.h"
