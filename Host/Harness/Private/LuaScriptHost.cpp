#include "Harness/LuaScriptHost.h"
#include "UObject/StrongObjectPtr.h"

#include "Harness/EngineLoop.h"
#include "Harness/HttpFailure.h"
#include "Harness/ScriptRegistry.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "UObject/Object.h"

#include <lua.hpp>

#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

// Lua raises errors with longjmp, which skips C++ destructors. Every C
// function below therefore does its work in a "...Impl" function that never
// raises: on failure it pushes the message and returns a negative count, and
// the thin wrapper raises the error once the C++ frames are gone. Inside the
// Impl functions only non-raising calls are used (raw table access, to/push
// calls, protected calls into Lua).

namespace
{
constexpr const char* ObjectMeta = "kel.object";
constexpr const char* StructMeta = "kel.struct";
constexpr const char* EventMeta = "kel.event";
constexpr const char* ClassTablesKey = "kel.classes";

// Impl results: >= 0 values returned; FailWhere: raise the message on top
// with the caller's chunk and line in front; FailRaw: raise it as it stands.
constexpr int FailWhere = -1;
constexpr int FailRaw = -2;

int Fail(lua_State* L, const std::string& Message)
{
	lua_pushlstring(L, Message.data(), Message.size());
	return FailWhere;
}

int Finish(lua_State* L, int Result)
{
	if (Result >= 0)
		return Result;
	if (Result == FailWhere)
	{
		luaL_where(L, 1);
		lua_insert(L, -2);
		lua_concat(L, 2);
	}
	return lua_error(L);
}

std::string Utf8(const FString& S)
{
	return S.ToUtf8();
}

// The message handler of every protected call (below, by the host state).
int MessageHandler(lua_State* L);

struct FLuaObject
{
	TStrongObjectPtr<UObject> Object;
	const FScriptClass* Class = nullptr;
};

struct FLuaStruct
{
	FScriptStructValue Value;
};

struct FLuaEvent
{
	TStrongObjectPtr<UObject> Object;
	const FScriptProperty* Property = nullptr;
};

template <typename T> T* TestUserdata(lua_State* L, int Index, const char* Meta)
{
	return static_cast<T*>(luaL_testudata(L, Index, Meta));
}

std::string DescribeAt(lua_State* L, int Index)
{
	if (FLuaObject* O = TestUserdata<FLuaObject>(L, Index, ObjectMeta))
		return O->Class ? Utf8(O->Class->Name) : "object";
	if (FLuaStruct* S = TestUserdata<FLuaStruct>(L, Index, StructMeta))
		return S->Value.GetStruct() ? Utf8(S->Value.GetStruct()->Name) : "struct";
	return luaL_typename(L, Index);
}

bool ReadString(lua_State* L, int Index, FString& Out)
{
	const int Type = lua_type(L, Index);
	if (Type != LUA_TSTRING && Type != LUA_TNUMBER)
		return false;
	lua_pushvalue(L, Index); // lua_tolstring turns numbers into strings in place
	size_t Length = 0;
	const char* Text = lua_tolstring(L, -1, &Length);
	Out = FString::FromUtf8(Text, Length);
	lua_pop(L, 1);
	return true;
}

void PushString(lua_State* L, const FString& S)
{
	const std::string Text = S.ToUtf8();
	lua_pushlstring(L, Text.data(), Text.size());
}

// Reads the Lua value at Index as Type. On failure Error says why.
bool ReadValue(lua_State* L, int Index, const FScriptType& Type, FScriptValue& Out, std::string& Error)
{
	auto Expected = [&](const char* What)
	{
		Error = std::string(What) + " expected, got " + DescribeAt(L, Index);
		return false;
	};
	switch (Type.Kind)
	{
	case EScriptTypeKind::Bool:
		if (!lua_isboolean(L, Index))
			return Expected("boolean");
		Out = FScriptValue(bool(lua_toboolean(L, Index)));
		return true;
	case EScriptTypeKind::Int32:
	case EScriptTypeKind::Int64:
	{
		int IsNum = 0;
		const lua_Integer V = lua_tointegerx(L, Index, &IsNum);
		if (!IsNum)
			return Expected("integer");
		if (Type.Kind == EScriptTypeKind::Int64)
		{
			Out = FScriptValue(int64(V));
			return true;
		}
		if (V < std::numeric_limits<int32>::min() || V > std::numeric_limits<int32>::max())
		{
			Error = "integer " + std::to_string(V) + " does not fit int32";
			return false;
		}
		Out = FScriptValue(int32(V));
		return true;
	}
	case EScriptTypeKind::Float:
	case EScriptTypeKind::Double:
	{
		int IsNum = 0;
		const lua_Number V = lua_tonumberx(L, Index, &IsNum);
		if (!IsNum)
			return Expected("number");
		Out = Type.Kind == EScriptTypeKind::Float ? FScriptValue(float(V)) : FScriptValue(double(V));
		return true;
	}
	case EScriptTypeKind::Enum:
	{
		if (lua_type(L, Index) == LUA_TSTRING)
		{
			FString Name;
			ReadString(L, Index, Name);
			int64 V = 0;
			if (!Type.Enum->FindValue(Name, V))
			{
				Error = "'" + Utf8(Name) + "' is not a value of " + Utf8(Type.Enum->Name);
				return false;
			}
			Out = FScriptValue(FScriptEnumValue{uint8(V)});
			return true;
		}
		int IsNum = 0;
		const lua_Integer V = lua_tointegerx(L, Index, &IsNum);
		if (!IsNum)
			return Expected((Utf8(Type.Enum->Name) + " (value name or number)").c_str());
		if (V < 0 || V > 255)
		{
			Error = "enum number " + std::to_string(V) + " lies outside 0 to 255";
			return false;
		}
		Out = FScriptValue(FScriptEnumValue{uint8(V)});
		return true;
	}
	case EScriptTypeKind::String:
	{
		FString S;
		if (!ReadString(L, Index, S))
			return Expected("string");
		Out = FScriptValue(std::move(S));
		return true;
	}
	case EScriptTypeKind::Bytes:
	{
		if (lua_type(L, Index) != LUA_TSTRING)
			return Expected("string of bytes");
		size_t Length = 0;
		const char* Bytes = lua_tolstring(L, Index, &Length);
		Out = FScriptValue(TArray<uint8>(reinterpret_cast<const uint8*>(Bytes), int32(Length)));
		return true;
	}
	case EScriptTypeKind::StringArray:
	{
		if (lua_type(L, Index) != LUA_TTABLE)
			return Expected("table of strings");
		TArray<FString> Strings;
		const lua_Unsigned Count = lua_rawlen(L, Index);
		for (lua_Unsigned I = 1; I <= Count; ++I)
		{
			lua_rawgeti(L, Index, lua_Integer(I));
			FString& S = Strings.Emplace_GetRef();
			const bool bRead = ReadString(L, -1, S);
			const char* Got = luaL_typename(L, -1);
			lua_pop(L, 1);
			if (!bRead)
			{
				Error = "element " + std::to_string(I) + ": string expected, got " + Got;
				return false;
			}
		}
		Out = FScriptValue(std::move(Strings));
		return true;
	}
	case EScriptTypeKind::Struct:
	{
		FLuaStruct* S = TestUserdata<FLuaStruct>(L, Index, StructMeta);
		if (!S || S->Value.GetStruct() != Type.Struct || !S->Value.GetData())
			return Expected(Utf8(Type.Struct->Name).c_str());
		Out = FScriptValue(S->Value);
		return true;
	}
	case EScriptTypeKind::Object:
	{
		if (lua_isnil(L, Index))
		{
			Out = FScriptValue(static_cast<UObject*>(nullptr));
			return true;
		}
		FLuaObject* O = TestUserdata<FLuaObject>(L, Index, ObjectMeta);
		if (!O || !O->Object || (Type.Class && !Type.Class->IsInstance(O->Object.Get())))
			return Expected(Type.Class ? Utf8(Type.Class->Name).c_str() : "object");
		Out = FScriptValue(O->Object.Get());
		return true;
	}
	case EScriptTypeKind::Void:
	case EScriptTypeKind::Event:
		break;
	}
	Error = "a value of this type cannot be passed";
	return false;
}

void PushObject(lua_State* L, UObject* Object, const FScriptClass* Declared)
{
	if (!Object)
	{
		lua_pushnil(L);
		return;
	}
	const FScriptClass* Class = FScriptRegistry::Get().FindClassOf(Object);
	void* Memory = lua_newuserdatauv(L, sizeof(FLuaObject), 0);
	new (Memory) FLuaObject{TStrongObjectPtr<UObject>(Object), Class ? Class : Declared};
	luaL_setmetatable(L, ObjectMeta);
}

void PushStruct(lua_State* L, FScriptStructValue Value)
{
	void* Memory = lua_newuserdatauv(L, sizeof(FLuaStruct), 0);
	new (Memory) FLuaStruct{std::move(Value)};
	luaL_setmetatable(L, StructMeta);
}

void PushValue(lua_State* L, const FScriptValue& Value, const FScriptType& Type)
{
	std::visit(
	    [&](const auto& V)
	    {
		    using T = std::decay_t<decltype(V)>;
		    if constexpr (std::is_same_v<T, std::monostate>)
			    lua_pushnil(L);
		    else if constexpr (std::is_same_v<T, bool>)
			    lua_pushboolean(L, V);
		    else if constexpr (std::is_same_v<T, int32> || std::is_same_v<T, int64>)
			    lua_pushinteger(L, lua_Integer(V));
		    else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
			    lua_pushnumber(L, lua_Number(V));
		    else if constexpr (std::is_same_v<T, FScriptEnumValue>)
		    {
			    const FString* Name = Type.Enum ? Type.Enum->FindName(V.Value) : nullptr;
			    if (Name)
				    PushString(L, *Name);
			    else
				    lua_pushinteger(L, V.Value);
		    }
		    else if constexpr (std::is_same_v<T, FString>)
			    PushString(L, V);
		    else if constexpr (std::is_same_v<T, TArray<uint8>>)
			    lua_pushlstring(L, reinterpret_cast<const char*>(V.GetData()), size_t(V.Num()));
		    else if constexpr (std::is_same_v<T, TArray<FString>>)
		    {
			    lua_createtable(L, V.Num(), 0);
			    for (int32 I = 0; I < V.Num(); ++I)
			    {
				    PushString(L, V[I]);
				    lua_rawseti(L, -2, I + 1);
			    }
		    }
		    else if constexpr (std::is_same_v<T, FScriptStructValue>)
			    PushStruct(L, V);
		    else if constexpr (std::is_same_v<T, UObject*>)
			    PushObject(L, V, Type.Class);
	    },
	    Value.Storage);
}

// A short text of a value for __tostring.
std::string ValueText(const FScriptValue& Value, const FScriptType& Type)
{
	return std::visit(
	    [&](const auto& V) -> std::string
	    {
		    using T = std::decay_t<decltype(V)>;
		    if constexpr (std::is_same_v<T, bool>)
			    return V ? "true" : "false";
		    else if constexpr (std::is_same_v<T, int32> || std::is_same_v<T, int64>)
			    return std::to_string(V);
		    else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
			    return Utf8(FString::SanitizeFloat(double(V)));
		    else if constexpr (std::is_same_v<T, FScriptEnumValue>)
		    {
			    const FString* Name = Type.Enum ? Type.Enum->FindName(V.Value) : nullptr;
			    return Name ? Utf8(*Name) : std::to_string(V.Value);
		    }
		    else if constexpr (std::is_same_v<T, FString>)
			    return "\"" + Utf8(V) + "\"";
		    else if constexpr (std::is_same_v<T, TArray<uint8>>)
			    return std::to_string(V.Num()) + " bytes";
		    else if constexpr (std::is_same_v<T, TArray<FString>>)
			    return std::to_string(V.Num()) + " strings";
		    else if constexpr (std::is_same_v<T, FScriptStructValue>)
			    return V.GetStruct() ? Utf8(V.GetStruct()->Name) : "struct";
		    else if constexpr (std::is_same_v<T, UObject*>)
			    return V ? "object" : "nil";
		    else
			    return "nil";
	    },
	    Value.Storage);
}
} // namespace

// ---- The host state ----

struct FLuaListenerRecord;

struct FLuaScriptHost::FImpl
{
	struct FListenerEntry
	{
		FWeakObjectPtr Object;
		const FScriptProperty* Property = nullptr;
		FDelegateHandle Handle;
		FLuaListenerRecord* Record = nullptr;
	};

	FImpl();
	~FImpl();

	void Report(const FString& Message);
	void ReportTop(lua_State* L);
	bool RunLoaded(lua_State* L, int NumArgs);
	void Bind();

	void InvokeListener(const FLuaListenerRecord& Record, TArray<FScriptValue>& Args);
	void OnListenerGone(int64 Id, int FunctionRef);

	lua_State* MainL = nullptr;
	// The thread running the current call into the host (a coroutine or the
	// main thread); listeners are called on it.
	lua_State* CurrentL = nullptr;
	FScriptErrorHandler Handler;
	FString LastError;
	int32 ErrorCount = 0;
	bool bTicking = false;
	// Calls from script into the host (functions, Host.Tick, Host.RunUntil,
	// Host.SpawnActor) under way; a listener failing while one runs ends it.
	int32 HostCallDepth = 0;
	// The first listener error of the host call under way, raised in the
	// script when that call returns; then kept as the text last raised, which
	// the message handler passes on without a second traceback.
	bool bListenerFailed = false;
	int32 ListenerFailedDepth = 0;
	std::string ListenerError;
	std::string RaisedListenerError;
	int64 NextListenerId = 1;
	std::unordered_map<int64, FListenerEntry> Listeners;
};

// Owned by the listener bound into the delegate; gone when the delegate
// drops it (removal, clearing, destruction of the object).
struct FLuaListenerRecord
{
	FLuaScriptHost::FImpl* Host = nullptr; // null once the host is closing
	const FScriptEvent* Event = nullptr;
	int64 Id = 0;
	int FunctionRef = LUA_NOREF;

	~FLuaListenerRecord()
	{
		if (Host)
			Host->OnListenerGone(Id, FunctionRef);
	}
};

namespace
{
FLuaScriptHost::FImpl& HostOf(lua_State* L)
{
	return **static_cast<FLuaScriptHost::FImpl**>(lua_getextraspace(L));
}

// The message handler of every protected call: message plus traceback. A
// listener's error raised again where the script waited already carries
// the listener's traceback, and goes on as it is.
int MessageHandler(lua_State* L)
{
	size_t Length = 0;
	const char* Message = lua_tolstring(L, 1, &Length);
	if (Message && lua_type(L, 1) == LUA_TSTRING)
	{
		const std::string& Raised = HostOf(L).RaisedListenerError;
		if (!Raised.empty() && Raised.size() == Length && Raised.compare(0, Length, Message, Length) == 0)
			return 1;
	}
	if (!Message)
	{
		if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
			return 1;
		Message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
	}
	luaL_traceback(L, L, Message, 1);
	return 1;
}

// Marks a call from script into the host (a function, Host.Tick,
// Host.RunUntil, Host.SpawnActor) while it runs. A listener that fails
// meanwhile is not reported: its error ends the call (RaiseListenerError).
class FHostCall
{
public:
	explicit FHostCall(lua_State* L) : Host(HostOf(L)) { ++Host.HostCallDepth; }
	~FHostCall() { --Host.HostCallDepth; }
	FHostCall(const FHostCall&) = delete;
	FHostCall& operator=(const FHostCall&) = delete;

private:
	FLuaScriptHost::FImpl& Host;
};

// After a host call's Impl (its FHostCall gone): Result, or the error of a
// listener that failed during this very call, raised as it stands.
int RaiseListenerError(lua_State* L, int Result)
{
	FLuaScriptHost::FImpl& Host = HostOf(L);
	if (!Host.bListenerFailed || Host.ListenerFailedDepth != Host.HostCallDepth + 1)
		return Result;
	Host.bListenerFailed = false;
	Host.RaisedListenerError = std::move(Host.ListenerError);
	Host.ListenerError.clear();
	lua_pushlstring(L, Host.RaisedListenerError.data(), Host.RaisedListenerError.size());
	return FailRaw;
}

// Sets the host's current thread for the length of a call.
class FCurrentThread
{
public:
	FCurrentThread(FLuaScriptHost::FImpl& InHost, lua_State* L) : Host(InHost), Saved(InHost.CurrentL)
	{
		Host.CurrentL = L;
	}
	~FCurrentThread() { Host.CurrentL = Saved; }

private:
	FLuaScriptHost::FImpl& Host;
	lua_State* Saved;
};

std::string QualifiedName(const FScriptFunction& F)
{
	return (F.Class ? Utf8(F.Class->Name) + "." : std::string()) + Utf8(F.Name);
}

// ---- Calls ----

// The factory of a latent action (a static function with meta
// BlueprintInternalUseOnly that returns a UBlueprintAsyncActionBase) hands
// the action to the script, which binds its events; the action is activated
// at the start of the next frame, as the script editor's node activates it
// right after binding. An action that is gone by then is not activated.
void ActivateLatentAction(const FScriptFunction& F, const FScriptValue& Result)
{
	const FString* Internal = F.Metadata.Find(FString(TEXT("BlueprintInternalUseOnly")));
	if (!F.bStatic || !Internal || *Internal != FString(TEXT("true")) || !Result.Is<UObject*>())
		return;
	UBlueprintAsyncActionBase* Action = Cast<UBlueprintAsyncActionBase>(Result.As<UObject*>());
	if (!Action)
		return;
	FEngineLoop::Get().EnqueueGameThreadTask(
	    [Weak = TWeakObjectPtr<UBlueprintAsyncActionBase>(Action)]
	    {
		    if (UBlueprintAsyncActionBase* Live = Weak.Get())
			    Live->Activate();
	    });
}

int CallImpl(lua_State* L)
{
	const FScriptFunction& F = *static_cast<const FScriptFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
	const int Top = lua_gettop(L);
	int ArgIndex = 1;
	UObject* Self = nullptr;
	if (!F.bStatic)
	{
		FLuaObject* O = TestUserdata<FLuaObject>(L, 1, ObjectMeta);
		if (!O || !O->Object || !F.Class->IsInstance(O->Object.Get()))
			return Fail(L, QualifiedName(F) + ": needs a " + Utf8(F.Class->Name) +
			                   " object as self (obj:" + Utf8(F.Name) + "(...)), got " + DescribeAt(L, 1));
		Self = O->Object.Get();
		ArgIndex = 2;
	}
	int NumInputs = ArgIndex - 1;
	TArray<FScriptValue> Frame;
	Frame.Reserve(F.Params.Num());
	for (const FScriptParam& Param : F.Params)
	{
		if (Param.Direction == EScriptParamDirection::Out)
		{
			Frame.Add(FScriptValue::MakeDefault(Param.Type));
			continue;
		}
		++NumInputs;
		const int Index = ArgIndex++;
		if (Index > Top || lua_isnil(L, Index))
		{
			if (Param.Direction == EScriptParamDirection::Ref)
				return Fail(L, QualifiedName(F) + ": ref parameter '" + Utf8(Param.Name) + "' must be passed");
			Frame.Add(Param.bHasDefault ? Param.DefaultValue : FScriptValue::MakeDefault(Param.Type));
			continue;
		}
		std::string Error;
		FScriptValue& Slot = Frame.Emplace_GetRef();
		if (!ReadValue(L, Index, Param.Type, Slot, Error))
			return Fail(L, QualifiedName(F) + ": parameter '" + Utf8(Param.Name) + "' (" + Utf8(Param.Type.GetName()) +
			                   "): " + Error);
	}
	if (Top > NumInputs)
		return Fail(L, QualifiedName(F) + ": takes " + std::to_string(NumInputs - (F.bStatic ? 0 : 1)) +
		                   " arguments, got " + std::to_string(Top - (F.bStatic ? 0 : 1)));

	FScriptValue Result;
	{
		FHostCall HostCall(L);
		FCurrentThread Current(HostOf(L), L);
		F.Call(Self, Frame, Result);
	}
	ActivateLatentAction(F, Result);

	if (!lua_checkstack(L, F.Params.Num() + 1))
		return Fail(L, QualifiedName(F) + ": too many results for the Lua stack");
	int NumResults = 0;
	if (!F.ReturnType.IsVoid())
	{
		PushValue(L, Result, F.ReturnType);
		++NumResults;
	}
	for (int32 I = 0; I < F.Params.Num(); ++I)
		if (F.Params[I].Direction != EScriptParamDirection::In)
		{
			PushValue(L, Frame[I], F.Params[I].Type);
			++NumResults;
		}
	return NumResults;
}

int Call(lua_State* L)
{
	return Finish(L, RaiseListenerError(L, CallImpl(L)));
}

// ---- Objects ----

int PushClassMember(lua_State* L, const FScriptClass& Class, const char* Key)
{
	// Functions live in the class tables, nearest class first.
	lua_getfield(L, LUA_REGISTRYINDEX, ClassTablesKey);
	for (const FScriptClass* C = &Class; C; C = FScriptRegistry::Get().FindBaseClass(*C))
	{
		PushString(L, C->Name);
		lua_rawget(L, -2);
		if (lua_istable(L, -1))
		{
			lua_pushstring(L, Key);
			lua_rawget(L, -2);
			if (!lua_isnil(L, -1))
			{
				lua_replace(L, -3);
				lua_pop(L, 1);
				return 1;
			}
			lua_pop(L, 1);
		}
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
	return 0;
}

FLuaObject* LiveObject(lua_State* L, int Index)
{
	FLuaObject* O = TestUserdata<FLuaObject>(L, Index, ObjectMeta);
	return O && O->Object && O->Class ? O : nullptr;
}

int ObjectIndexImpl(lua_State* L)
{
	FLuaObject* O = LiveObject(L, 1);
	if (!O)
		return Fail(L, "released object");
	if (lua_type(L, 2) != LUA_TSTRING)
		return Fail(L, Utf8(O->Class->Name) + ": member names are strings");
	FString Key;
	ReadString(L, 2, Key);
	if (const FScriptProperty* P = FScriptRegistry::Get().FindProperty(*O->Class, Key))
	{
		if (P->Type.Kind == EScriptTypeKind::Event)
		{
			void* Memory = lua_newuserdatauv(L, sizeof(FLuaEvent), 0);
			new (Memory) FLuaEvent{O->Object, P};
			luaL_setmetatable(L, EventMeta);
			return 1;
		}
		PushValue(L, P->Get(O->Object.Get()), P->Type);
		return 1;
	}
	if (PushClassMember(L, *O->Class, lua_tostring(L, 2)))
		return 1;
	return Fail(L, Utf8(O->Class->Name) + " has no member '" + Utf8(Key) + "'");
}

int ObjectIndex(lua_State* L)
{
	return Finish(L, ObjectIndexImpl(L));
}

int ObjectNewIndexImpl(lua_State* L)
{
	FLuaObject* O = LiveObject(L, 1);
	if (!O)
		return Fail(L, "released object");
	FString Key;
	if (lua_type(L, 2) != LUA_TSTRING || !ReadString(L, 2, Key))
		return Fail(L, Utf8(O->Class->Name) + ": member names are strings");
	const FScriptProperty* P = FScriptRegistry::Get().FindProperty(*O->Class, Key);
	if (!P)
		return Fail(L, Utf8(O->Class->Name) + " has no property '" + Utf8(Key) + "'");
	switch (P->Access)
	{
	case EScriptPropertyAccess::ReadOnly:
		return Fail(L, Utf8(O->Class->Name) + "." + Utf8(Key) + " is read-only");
	case EScriptPropertyAccess::Assignable:
		return Fail(L, Utf8(O->Class->Name) + "." + Utf8(Key) + " is an event: bind listeners with :Add(function)");
	default:
		break;
	}
	FScriptValue Value;
	std::string Error;
	if (!ReadValue(L, 3, P->Type, Value, Error))
		return Fail(L, Utf8(O->Class->Name) + "." + Utf8(Key) + " (" + Utf8(P->Type.GetName()) + "): " + Error);
	P->Set(O->Object.Get(), Value);
	return 0;
}

int ObjectNewIndex(lua_State* L)
{
	return Finish(L, ObjectNewIndexImpl(L));
}

int ObjectToString(lua_State* L)
{
	FLuaObject* O = TestUserdata<FLuaObject>(L, 1, ObjectMeta);
	if (O && O->Object)
	{
		char Text[160];
		std::snprintf(Text, sizeof(Text), "%s: 0x%02X", O->Class ? Utf8(O->Class->Name).c_str() : "UObject",
		              unsigned(O->Object->GetUniqueID()));
		lua_pushstring(L, Text);
	}
	else
		lua_pushstring(L, "released object");
	return 1;
}

int ObjectEq(lua_State* L)
{
	FLuaObject* A = TestUserdata<FLuaObject>(L, 1, ObjectMeta);
	FLuaObject* B = TestUserdata<FLuaObject>(L, 2, ObjectMeta);
	lua_pushboolean(L, A && B && A->Object.Get() == B->Object.Get());
	return 1;
}

int ObjectGc(lua_State* L)
{
	if (FLuaObject* O = TestUserdata<FLuaObject>(L, 1, ObjectMeta))
	{
		O->Object.Reset();
		O->Class = nullptr;
	}
	return 0;
}

// ---- Events ----

FLuaEvent* LiveEvent(lua_State* L, int Index)
{
	FLuaEvent* E = TestUserdata<FLuaEvent>(L, Index, EventMeta);
	return E && E->Object && E->Property ? E : nullptr;
}

int EventAddImpl(lua_State* L)
{
	FLuaEvent* E = LiveEvent(L, 1);
	if (!E)
		return Fail(L, "Add: call it on an event as obj.Event:Add(function)");
	if (!lua_isfunction(L, 2))
		return Fail(L, Utf8(E->Property->Name) + ":Add: function expected, got " + DescribeAt(L, 2));
	FLuaScriptHost::FImpl& Host = HostOf(L);
	lua_pushvalue(L, 2);
	const int FunctionRef = luaL_ref(L, LUA_REGISTRYINDEX);

	auto Record = std::make_shared<FLuaListenerRecord>();
	Record->Host = &Host;
	Record->Event = E->Property->Type.Event;
	Record->Id = Host.NextListenerId++;
	Record->FunctionRef = FunctionRef;
	FLuaScriptHost::FImpl::FListenerEntry Entry;
	Entry.Object = E->Object.Get();
	Entry.Property = E->Property;
	Entry.Record = Record.get();
	Host.Listeners.emplace(Record->Id, Entry);
	const int64 Id = Record->Id;
	Host.Listeners[Id].Handle = Record->Event->AddListener(E->Property->GetDelegate(E->Object.Get()),
	                                                       [Record](TArray<FScriptValue>& Args)
	                                                       {
		                                                       if (Record->Host)
			                                                       Record->Host->InvokeListener(*Record, Args);
	                                                       });
	lua_pushinteger(L, lua_Integer(Id));
	return 1;
}

int EventAdd(lua_State* L)
{
	return Finish(L, EventAddImpl(L));
}

int EventRemoveImpl(lua_State* L)
{
	FLuaEvent* E = LiveEvent(L, 1);
	if (!E)
		return Fail(L, "Remove: call it on an event as obj.Event:Remove(handle)");
	int IsNum = 0;
	const lua_Integer Id = lua_tointegerx(L, 2, &IsNum);
	FLuaScriptHost::FImpl& Host = HostOf(L);
	const auto Found = IsNum ? Host.Listeners.find(int64(Id)) : Host.Listeners.end();
	if (Found == Host.Listeners.end() || Found->second.Property != E->Property ||
	    Found->second.Object.Get() != E->Object.Get())
	{
		lua_pushboolean(L, false);
		return 1;
	}
	const FDelegateHandle Handle = Found->second.Handle;
	// Dropping the listener ends its record, which forgets the entry.
	const bool bRemoved = E->Property->Type.Event->RemoveListener(E->Property->GetDelegate(E->Object.Get()), Handle);
	lua_pushboolean(L, bRemoved);
	return 1;
}

int EventRemove(lua_State* L)
{
	return Finish(L, EventRemoveImpl(L));
}

int EventClearImpl(lua_State* L)
{
	FLuaEvent* E = LiveEvent(L, 1);
	if (!E)
		return Fail(L, "Clear: call it on an event as obj.Event:Clear()");
	E->Property->Type.Event->Clear(E->Property->GetDelegate(E->Object.Get()));
	return 0;
}

int EventClear(lua_State* L)
{
	return Finish(L, EventClearImpl(L));
}

int EventIsBoundImpl(lua_State* L)
{
	FLuaEvent* E = LiveEvent(L, 1);
	if (!E)
		return Fail(L, "IsBound: call it on an event as obj.Event:IsBound()");
	lua_pushboolean(L, E->Property->Type.Event->IsBound(E->Property->GetDelegate(E->Object.Get())));
	return 1;
}

int EventIsBound(lua_State* L)
{
	return Finish(L, EventIsBoundImpl(L));
}

int EventToString(lua_State* L)
{
	FLuaEvent* E = LiveEvent(L, 1);
	if (E)
		lua_pushfstring(L, "event %s (%s)", Utf8(E->Property->Name).c_str(), Utf8(E->Property->Type.GetName()).c_str());
	else
		lua_pushstring(L, "released event");
	return 1;
}

int EventGc(lua_State* L)
{
	if (FLuaEvent* E = TestUserdata<FLuaEvent>(L, 1, EventMeta))
	{
		E->Object.Reset();
		E->Property = nullptr;
	}
	return 0;
}

// ---- Structs ----

FLuaStruct* LiveStruct(lua_State* L, int Index)
{
	FLuaStruct* S = TestUserdata<FLuaStruct>(L, Index, StructMeta);
	return S && S->Value.GetStruct() && S->Value.GetData() ? S : nullptr;
}

// Sets one field of Value from the Lua value at ValueIndex.
int SetStructField(lua_State* L, FScriptStructValue& Value, const FString& Key, int ValueIndex)
{
	const FScriptStruct& Struct = *Value.GetStruct();
	const FScriptField* Field = Struct.FindField(Key);
	if (!Field)
		return Fail(L, Utf8(Struct.Name) + " has no script-visible field '" + Utf8(Key) + "'");
	FScriptValue Read;
	std::string Error;
	if (!ReadValue(L, ValueIndex, Field->Type, Read, Error))
		return Fail(L, Utf8(Struct.Name) + "." + Utf8(Key) + " (" + Utf8(Field->Type.GetName()) + "): " + Error);
	Field->Set(Value.GetData(), Read);
	return 0;
}

int StructIndexImpl(lua_State* L)
{
	FLuaStruct* S = LiveStruct(L, 1);
	if (!S)
		return Fail(L, "released struct");
	FString Key;
	if (lua_type(L, 2) != LUA_TSTRING || !ReadString(L, 2, Key))
		return Fail(L, Utf8(S->Value.GetStruct()->Name) + ": field names are strings");
	const FScriptField* Field = S->Value.GetStruct()->FindField(Key);
	if (!Field)
		return Fail(L, Utf8(S->Value.GetStruct()->Name) + " has no script-visible field '" + Utf8(Key) + "'");
	PushValue(L, Field->Get(S->Value.GetData()), Field->Type);
	return 1;
}

int StructIndex(lua_State* L)
{
	return Finish(L, StructIndexImpl(L));
}

int StructNewIndexImpl(lua_State* L)
{
	FLuaStruct* S = LiveStruct(L, 1);
	if (!S)
		return Fail(L, "released struct");
	FString Key;
	if (lua_type(L, 2) != LUA_TSTRING || !ReadString(L, 2, Key))
		return Fail(L, Utf8(S->Value.GetStruct()->Name) + ": field names are strings");
	return SetStructField(L, S->Value, Key, 3);
}

int StructNewIndex(lua_State* L)
{
	return Finish(L, StructNewIndexImpl(L));
}

int StructToString(lua_State* L)
{
	FLuaStruct* S = LiveStruct(L, 1);
	if (!S)
	{
		lua_pushstring(L, "released struct");
		return 1;
	}
	std::string Text = Utf8(S->Value.GetStruct()->Name) + "{";
	bool bFirst = true;
	for (const FScriptField& Field : S->Value.GetStruct()->Fields)
	{
		Text += (bFirst ? "" : ", ") + Utf8(Field.Name) + "=" + ValueText(Field.Get(S->Value.GetData()), Field.Type);
		bFirst = false;
	}
	Text += "}";
	lua_pushlstring(L, Text.data(), Text.size());
	return 1;
}

int StructEq(lua_State* L)
{
	FLuaStruct* A = LiveStruct(L, 1);
	FLuaStruct* B = LiveStruct(L, 2);
	lua_pushboolean(L, A && B && A->Value == B->Value);
	return 1;
}

int StructGc(lua_State* L)
{
	if (FLuaStruct* S = TestUserdata<FLuaStruct>(L, 1, StructMeta))
		S->Value = FScriptStructValue();
	return 0;
}

// FStruct() or FStruct{Field = value, ...}: upvalue 1 is the struct.
int StructNewImpl(lua_State* L)
{
	const FScriptStruct* Struct = static_cast<const FScriptStruct*>(lua_touserdata(L, lua_upvalueindex(1)));
	FScriptStructValue Value(Struct);
	if (lua_gettop(L) >= 2 && !lua_isnil(L, 2))
	{
		if (!lua_istable(L, 2))
			return Fail(L, Utf8(Struct->Name) + ": fields are given as a table, got " + DescribeAt(L, 2));
		lua_pushnil(L);
		while (lua_next(L, 2) != 0)
		{
			FString Key;
			if (lua_type(L, -2) != LUA_TSTRING || !ReadString(L, -2, Key))
				return Fail(L, Utf8(Struct->Name) + ": field names are strings");
			const int Result = SetStructField(L, Value, Key, lua_gettop(L));
			if (Result < 0)
				return Result;
			lua_pop(L, 1);
		}
	}
	PushStruct(L, std::move(Value));
	return 1;
}

int StructNew(lua_State* L)
{
	return Finish(L, StructNewImpl(L));
}

// ---- Host table ----

float DeltaAt(lua_State* L, int Index)
{
	int IsNum = 0;
	const lua_Number Delta = lua_tonumberx(L, Index, &IsNum);
	return IsNum ? float(Delta) : 1.0f / 60.0f;
}

int HostTickImpl(lua_State* L)
{
	FLuaScriptHost::FImpl& Host = HostOf(L);
	if (Host.bTicking)
		return Fail(L, "Host.Tick: called from inside a frame");
	Host.bTicking = true;
	{
		FHostCall HostCall(L);
		FCurrentThread Current(Host, L);
		FEngineLoop::Get().Tick(DeltaAt(L, 1));
	}
	Host.bTicking = false;
	return 0;
}

int HostTick(lua_State* L)
{
	return Finish(L, RaiseListenerError(L, HostTickImpl(L)));
}

int HostRunUntilImpl(lua_State* L)
{
	FLuaScriptHost::FImpl& Host = HostOf(L);
	if (Host.bTicking)
		return Fail(L, "Host.RunUntil: called from inside a frame");
	if (!lua_isfunction(L, 1))
		return Fail(L, "Host.RunUntil: predicate function expected, got " + DescribeAt(L, 1));
	int IsNum = 0;
	const lua_Number Timeout = lua_tonumberx(L, 2, &IsNum);
	if (!IsNum)
		return Fail(L, "Host.RunUntil: timeout in seconds expected, got " + DescribeAt(L, 2));
	const float Delta = DeltaAt(L, 3);
	bool bFailed = false;
	std::string Error;
	// A listener that failed in the last frame ends the wait at once.
	const FTickUntilPredicate Done = [&]() -> bool
	{
		if (bFailed || Host.bListenerFailed)
			return true;
		lua_pushcfunction(L, MessageHandler);
		lua_pushvalue(L, 1);
		if (lua_pcall(L, 0, 1, -2) != LUA_OK)
		{
			size_t Length = 0;
			const char* Message = lua_tolstring(L, -1, &Length);
			Error.assign(Message ? Message : "error in predicate", Message ? Length : 18);
			bFailed = true;
			lua_pop(L, 2);
			return true;
		}
		const bool bAnswer = lua_toboolean(L, -1);
		lua_pop(L, 2);
		return bAnswer;
	};
	Host.bTicking = true;
	bool bResult = false;
	{
		FHostCall HostCall(L);
		FCurrentThread Current(Host, L);
		bResult = FEngineLoop::Get().TickUntil(Done, double(Timeout), Delta);
	}
	Host.bTicking = false;
	if (bFailed)
	{
		lua_pushlstring(L, Error.data(), Error.size());
		return FailRaw;
	}
	lua_pushboolean(L, bResult);
	return 1;
}

int HostRunUntil(lua_State* L)
{
	return Finish(L, RaiseListenerError(L, HostRunUntilImpl(L)));
}

int HostCollectGarbage(lua_State* L)
{
	lua_gc(L, LUA_GCCOLLECT);
	const int32 Destroyed = CollectGarbage();
	lua_pushinteger(L, Destroyed);
	return 1;
}

int HostSpawnActorImpl(lua_State* L)
{
	FString Name;
	if (lua_type(L, 1) != LUA_TSTRING || !ReadString(L, 1, Name))
		return Fail(L, "Host.SpawnActor: class name expected, got " + DescribeAt(L, 1));
	const FScriptClass* Class = FScriptRegistry::Get().FindClass(Name);
	if (!Class || !Class->Spawn)
		return Fail(L, "Host.SpawnActor: '" + Utf8(Name) + "' is not a registered actor class");
	UObject* Actor = nullptr;
	{
		FHostCall HostCall(L);
		FCurrentThread Current(HostOf(L), L);
		Actor = Class->Spawn();
	}
	if (!Actor)
		return Fail(L, "Host.SpawnActor: the engine has no world");
	PushObject(L, Actor, Class);
	return 1;
}

int HostSpawnActor(lua_State* L)
{
	return Finish(L, RaiseListenerError(L, HostSpawnActorImpl(L)));
}

int HostRequestFailure(lua_State* L)
{
	FHttpFailure Failure;
	if (!GetLastHttpFailure(Failure))
	{
		lua_pushnil(L);
		return 1;
	}
	PushString(L, Failure.Cause);
	PushString(L, Failure.Origin);
	return 2;
}

int HostResponseStatus(lua_State* L)
{
	lua_pushinteger(L, GetLastHttpResponseCode());
	return 1;
}
} // namespace

FLuaScriptHost::FImpl::FImpl()
{
	MainL = luaL_newstate();
	checkf(MainL, "cannot make a Lua state");
	*static_cast<FImpl**>(lua_getextraspace(MainL)) = this;
	CurrentL = MainL;
	luaL_openlibs(MainL);
	Bind();
}

FLuaScriptHost::FImpl::~FImpl()
{
	// Take the listeners out of every object still alive; their records see
	// the host closing and leave the Lua state alone.
	std::vector<FListenerEntry> Entries;
	Entries.reserve(Listeners.size());
	for (auto& [Id, Entry] : Listeners)
	{
		Entry.Record->Host = nullptr;
		Entries.push_back(Entry);
	}
	Listeners.clear();
	for (const FListenerEntry& Entry : Entries)
		if (UObject* Object = Entry.Object.Get())
			Entry.Property->Type.Event->RemoveListener(Entry.Property->GetDelegate(Object), Entry.Handle);
	lua_close(MainL);
}

void FLuaScriptHost::FImpl::Bind()
{
	lua_State* L = MainL;
	static const luaL_Reg ObjectMethods[] = {{"__index", ObjectIndex},
	                                         {"__newindex", ObjectNewIndex},
	                                         {"__tostring", ObjectToString},
	                                         {"__eq", ObjectEq},
	                                         {"__gc", ObjectGc},
	                                         {nullptr, nullptr}};
	luaL_newmetatable(L, ObjectMeta);
	luaL_setfuncs(L, ObjectMethods, 0);
	lua_pop(L, 1);

	static const luaL_Reg StructMethods[] = {{"__index", StructIndex},
	                                         {"__newindex", StructNewIndex},
	                                         {"__tostring", StructToString},
	                                         {"__eq", StructEq},
	                                         {"__gc", StructGc},
	                                         {nullptr, nullptr}};
	luaL_newmetatable(L, StructMeta);
	luaL_setfuncs(L, StructMethods, 0);
	lua_pop(L, 1);

	static const luaL_Reg EventFunctions[] = {{"Add", EventAdd},
	                                          {"Remove", EventRemove},
	                                          {"Clear", EventClear},
	                                          {"IsBound", EventIsBound},
	                                          {nullptr, nullptr}};
	luaL_newmetatable(L, EventMeta);
	lua_newtable(L);
	luaL_setfuncs(L, EventFunctions, 0);
	lua_setfield(L, -2, "__index");
	lua_pushcfunction(L, EventToString);
	lua_setfield(L, -2, "__tostring");
	lua_pushcfunction(L, EventGc);
	lua_setfield(L, -2, "__gc");
	lua_pop(L, 1);

	const FScriptRegistry& Registry = FScriptRegistry::Get();

	// Classes: one table of functions each, kept in the registry as well so
	// that method lookup does not depend on the globals.
	lua_newtable(L);
	for (const FScriptClass* Class : Registry.GetClasses())
	{
		lua_createtable(L, 0, int(Class->Functions.size()));
		for (const auto& Function : Class->Functions)
		{
			lua_pushlightuserdata(L, const_cast<FScriptFunction*>(Function.get()));
			lua_pushcclosure(L, Call, 1);
			lua_setfield(L, -2, Utf8(Function->Name).c_str());
		}
		lua_pushvalue(L, -1);
		lua_setglobal(L, Utf8(Class->Name).c_str());
		if (!Class->ScriptAlias.IsEmpty())
		{
			lua_pushvalue(L, -1);
			lua_setglobal(L, Utf8(Class->ScriptAlias).c_str());
		}
		lua_setfield(L, -2, Utf8(Class->Name).c_str());
	}
	lua_setfield(L, LUA_REGISTRYINDEX, ClassTablesKey);

	// Structs: a table whose call makes a value.
	for (const FScriptStruct* Struct : Registry.GetStructs())
	{
		lua_newtable(L);
		lua_createtable(L, 0, 1);
		lua_pushlightuserdata(L, const_cast<FScriptStruct*>(Struct));
		lua_pushcclosure(L, StructNew, 1);
		lua_setfield(L, -2, "__call");
		lua_setmetatable(L, -2);
		lua_setglobal(L, Utf8(Struct->Name).c_str());
	}

	// Enums: a table of names and numbers.
	for (const FScriptEnum* Enum : Registry.GetEnums())
	{
		lua_createtable(L, 0, Enum->Values.Num());
		for (const FScriptEnumEntry& Entry : Enum->Values)
		{
			lua_pushinteger(L, lua_Integer(Entry.Value));
			lua_setfield(L, -2, Utf8(Entry.Name).c_str());
		}
		lua_setglobal(L, Utf8(Enum->Name).c_str());
	}

	static const luaL_Reg HostFunctions[] = {{"Tick", HostTick},
	                                         {"RunUntil", HostRunUntil},
	                                         {"CollectGarbage", HostCollectGarbage},
	                                         {"SpawnActor", HostSpawnActor},
	                                         {"RequestFailure", HostRequestFailure},
	                                         {"ResponseStatus", HostResponseStatus},
	                                         {nullptr, nullptr}};
	luaL_newlib(L, HostFunctions);
	lua_setglobal(L, "Host");
}

void FLuaScriptHost::FImpl::Report(const FString& Message)
{
	LastError = Message;
	++ErrorCount;
	if (Handler)
		Handler(Message);
	else
		UE_LOG(LogScript, Error, TEXT("%s"), *Message);
}

void FLuaScriptHost::FImpl::ReportTop(lua_State* L)
{
	size_t Length = 0;
	const char* Message = lua_tolstring(L, -1, &Length);
	Report(Message ? FString::FromUtf8(Message, Length) : FString(TEXT("(error without a message)")));
	lua_pop(L, 1);
}

bool FLuaScriptHost::FImpl::RunLoaded(lua_State* L, int NumArgs)
{
	// Stack: chunk, args.
	const int Base = lua_gettop(L) - NumArgs;
	lua_pushcfunction(L, MessageHandler);
	lua_insert(L, Base);
	FCurrentThread Current(*this, L);
	const int Status = lua_pcall(L, NumArgs, 0, Base);
	lua_remove(L, Base);
	RaisedListenerError.clear();
	if (Status != LUA_OK)
	{
		ReportTop(L);
		return false;
	}
	return true;
}

void FLuaScriptHost::FImpl::InvokeListener(const FLuaListenerRecord& Record, TArray<FScriptValue>& Args)
{
	lua_State* L = CurrentL;
	if (!lua_checkstack(L, Args.Num() + 3))
	{
		Report(TEXT("listener not called: the Lua stack is full"));
		return;
	}
	lua_pushcfunction(L, MessageHandler);
	const int HandlerIndex = lua_gettop(L);
	lua_rawgeti(L, LUA_REGISTRYINDEX, Record.FunctionRef);
	for (int32 I = 0; I < Args.Num(); ++I)
		PushValue(L, Args[I], I < Record.Event->Params.Num() ? Record.Event->Params[I].Type : FScriptType());
	if (lua_pcall(L, Args.Num(), 0, HandlerIndex) != LUA_OK)
	{
		if (HostCallDepth > 0 && !bListenerFailed)
		{
			// The script is waiting in a host call: the error ends that call.
			size_t Length = 0;
			const char* Message = lua_tolstring(L, -1, &Length);
			ListenerError = Message ? std::string(Message, Length) : std::string("(error without a message)");
			ListenerFailedDepth = HostCallDepth;
			bListenerFailed = true;
			lua_pop(L, 1);
		}
		else
			ReportTop(L);
	}
	lua_pop(L, 1);
}

void FLuaScriptHost::FImpl::OnListenerGone(int64 Id, int FunctionRef)
{
	luaL_unref(MainL, LUA_REGISTRYINDEX, FunctionRef);
	Listeners.erase(Id);
}

// ---- Public face ----

FLuaScriptHost::FLuaScriptHost() : Impl(std::make_unique<FImpl>()) {}

FLuaScriptHost::~FLuaScriptHost() = default;

bool FLuaScriptHost::RunString(const FString& Source, const FString& ChunkName)
{
	lua_State* L = Impl->MainL;
	const std::string Text = Source.ToUtf8();
	const std::string Name = ChunkName.ToUtf8();
	if (luaL_loadbufferx(L, Text.data(), Text.size(), Name.c_str(), "t") != LUA_OK)
	{
		Impl->ReportTop(L);
		return false;
	}
	return Impl->RunLoaded(L, 0);
}

namespace
{
// The global table arg: Arg0 at 0, then Args from 1.
void SetArgTable(lua_State* L, const FString& Arg0, const TArray<FString>& Args)
{
	lua_createtable(L, Args.Num(), 1);
	PushString(L, Arg0);
	lua_rawseti(L, -2, 0);
	for (int32 I = 0; I < Args.Num(); ++I)
	{
		PushString(L, Args[I]);
		lua_rawseti(L, -2, I + 1);
	}
	lua_setglobal(L, "arg");
}
} // namespace

bool FLuaScriptHost::RunString(const FString& Source, const FString& ChunkName, const TArray<FString>& Args)
{
	lua_State* L = Impl->MainL;
	const std::string Text = Source.ToUtf8();
	const std::string Name = ChunkName.ToUtf8();
	SetArgTable(L, ChunkName.RightChop(ChunkName.StartsWith(TEXT("=")) || ChunkName.StartsWith(TEXT("@")) ? 1 : 0),
	            Args);
	if (luaL_loadbufferx(L, Text.data(), Text.size(), Name.c_str(), "t") != LUA_OK)
	{
		Impl->ReportTop(L);
		return false;
	}
	for (const FString& Arg : Args)
		PushString(L, Arg);
	return Impl->RunLoaded(L, Args.Num());
}

bool FLuaScriptHost::RunFile(const FString& Path, const TArray<FString>& Args)
{
	lua_State* L = Impl->MainL;
	const std::string File = Path.ToUtf8();
	SetArgTable(L, Path, Args);
	if (luaL_loadfilex(L, File.c_str(), "t") != LUA_OK)
	{
		Impl->ReportTop(L);
		return false;
	}
	for (const FString& Arg : Args)
		PushString(L, Arg);
	return Impl->RunLoaded(L, Args.Num());
}

void FLuaScriptHost::SetErrorHandler(FScriptErrorHandler Handler)
{
	Impl->Handler = std::move(Handler);
}

const FString& FLuaScriptHost::GetLastError() const
{
	return Impl->LastError;
}

int32 FLuaScriptHost::GetErrorCount() const
{
	return Impl->ErrorCount;
}

int32 FLuaScriptHost::GetNumListeners() const
{
	return int32(Impl->Listeners.size());
}
