// FLuaScriptHost: a Lua 5.4 state bound to the script registry, walked
// generically when the host is made (entries registered later are not
// seen; entries must stay registered while the host lives).
//
// What a script sees:
//  - every class as a global table named as the class, holding all its
//    functions (static ones called as Class.Name(...), methods as
//    obj:Name(...) or Class.Name(obj, ...)); a class with a script alias is
//    also reachable under the alias (meta ScriptName on the class);
//  - every call returns its result first (when it has one), then every out
//    and ref parameter in declaration order. Out parameters are not passed;
//    ref parameters are passed and come back. Trailing parameters left out,
//    and any passed as nil, take their listed default, or their type's zero
//    value when they have none (as an unconnected input would); a ref
//    parameter must be passed;
//  - conversions: bool as boolean; int32 and int64 as integers (an int32
//    out of range is an error); float and double as numbers; FString as
//    UTF-8 strings (numbers are taken too); TArray<uint8> as strings of
//    bytes; TArray<FString> as sequences of strings; enums by value name
//    ("POST") or number (0 to 255, not checked against the names) and
//    returned by name (by number when no name has the value); every enum
//    is also a global table of its names and numbers;
//  - structs as userdata values: made by calling the struct's global table
//    (FMyStruct() default-constructed, FMyStruct{Field = v} with
//    fields set), script-visible fields read and written by name, copied
//    when passed into a call (the call's outputs are new values);
//  - objects as userdata holding the object by a TStrongObjectPtr until
//    Lua collects them; properties read by name, written when read-write or
//    editable (a read-only one is an error), events as obj.Event:Add(fn)
//    (returns a handle), :Remove(handle), :Clear(), :IsBound();
//  - latent actions: the factory of a UBlueprintAsyncActionBase (a static
//    function with meta BlueprintInternalUseOnly) returns the action; the
//    script binds its events, and the host activates it at the start of the
//    next frame (Kismet/BlueprintAsyncActionBase.h);
//  - Host.Tick([seconds]) runs one engine frame (1/60 s by default),
//    Host.RunUntil(predicate, timeoutSeconds[, seconds]) ticks until the
//    predicate answers true or the time is up and returns its last answer,
//    Host.CollectGarbage() runs Lua's and the engine's collectors and
//    returns the number of engine objects destroyed,
//    Host.SpawnActor(className) spawns an actor of a registered actor class
//    into the engine's world, Host.RequestFailure() answers the transport
//    cause and origin of the HTTP request whose completion was delivered
//    last ("connection refused", "http://127.0.0.1:9"), or nil when that
//    request got an answer (Harness/HttpFailure.h; call it in the listener
//    of the request's event), and Host.ResponseStatus() that answer's
//    status (0 for none).
//
// Errors. Wrong types, unknown names, writes to read-only properties and
// errors raised by scripts are Lua errors carrying the script's chunk name
// and line. A chunk that fails ends with RunString/RunFile answering false.
// A listener that fails while the script is in a call into the host (a
// function whose work broadcasts, Host.Tick, Host.RunUntil, which then
// stops waiting after the frame it failed in) ends that call: the
// broadcast goes on to the other listeners, then the call raises the
// listener's error (its chunk name, line and traceback) in the script,
// where pcall may catch it; the first listener error of a call is raised,
// later ones of the same call are reported. A listener that fails outside
// any script call (a broadcast from native code between script runs) is
// reported, and the host goes on. Every error reported goes to the error
// handler (by default a line under LogScript at Error) and is kept as the
// last error. Nothing a script does crashes the host, short of exhausting
// memory.
//
// Listeners bound from Lua hold their function through a Lua registry
// reference. When the host is destroyed it removes its listeners from every
// object still alive, then closes the state (releasing the objects Lua held).
//
// Game thread only; the host is not reentrant across threads.
#pragma once

#include "CoreMinimal.h"

#include <functional>
#include <memory>

// Receives each error message (chunk name, line, message, traceback).
using FScriptErrorHandler = std::function<void(const FString& Message)>;

class HOST_API FLuaScriptHost
{
public:
	FLuaScriptHost();
	~FLuaScriptHost();
	FLuaScriptHost(const FLuaScriptHost&) = delete;
	FLuaScriptHost& operator=(const FLuaScriptHost&) = delete;

	// Runs Source as a chunk named ChunkName ("=name" names it as given,
	// "@path" as a file). False when it fails to load or raises an error.
	bool RunString(const FString& Source, const FString& ChunkName = TEXT("=script"));
	// The same, the script receiving Args as its "..." and as the global
	// table arg (arg[0] is the chunk name without its "=" or "@").
	bool RunString(const FString& Source, const FString& ChunkName, const TArray<FString>& Args);
	// Runs the file at Path; the script receives Args as its "..." and as
	// the global table arg (arg[0] is Path).
	bool RunFile(const FString& Path, const TArray<FString>& Args = TArray<FString>());

	// Replaces the handler of every later error (null: the default one).
	void SetErrorHandler(FScriptErrorHandler Handler);
	// The text of the most recent error; empty before any.
	const FString& GetLastError() const;
	// Errors reported so far: failed chunks and failed listener calls that
	// no chunk raised.
	int32 GetErrorCount() const;
	// Listeners bound from Lua that are still held.
	int32 GetNumListeners() const;

	struct FImpl;

private:
	std::unique_ptr<FImpl> Impl;
};
