// UBlueprintAsyncActionBase: the base of latent script actions, nodes with
// one execution input and an output pin per event of the action.
//
// A derived class offers a static factory (a script function with meta
// BlueprintInternalUseOnly, returning the action) and dynamic multicast
// events. The caller makes the action with the factory, binds the events,
// then calls Activate once, which starts the work; the action broadcasts
// one of its events when the work ends. The script editor's node does the
// three steps itself; native code does them in that order; the host's Lua
// script host calls Activate at the start of the next frame after the
// factory returned, once the script has had its chance to bind.
//
// Lifetime: the action is an ordinary object. RegisterWithGameInstance keeps
// it alive (the engine's game instance holds it; this host roots it) until
// SetReadyToDestroy, so an action nobody references still finishes; an
// action that was never registered lives as long as something references
// it. Game thread only.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class HOST_API UBlueprintAsyncActionBase : public UObject
{
public:
	// Starts the action; called once, after the events have been bound. The
	// base does nothing.
	virtual void Activate();

	// Keeps the action alive until SetReadyToDestroy. The world context is
	// accepted for the engine's signature; this host has one game instance.
	virtual void RegisterWithGameInstance(UObject* WorldContextObject);

	// Ends what RegisterWithGameInstance began: from then on the action lives
	// as long as something references it. Nothing happens when it was not
	// registered.
	virtual void SetReadyToDestroy();

private:
	bool bRegisteredWithGameInstance = false;
};
