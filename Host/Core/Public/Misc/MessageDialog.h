// FMessageDialog: modal message boxes.
//
// Open hands the box to the installed handler and returns its answer; the
// call returns when the handler does. The default handler writes
// "<title>: <message>" as one line to stderr and answers at once with the
// first affirmative button of the box's type: Ok for Ok and OkCancel,
// Yes for the Yes/No types, Continue for CancelRetryContinue. A missing or
// empty title reads as "Message". Tests install a recording handler with
// SetHandler and put the default back with ResetHandler. Any thread; the
// handler runs on the calling thread.
#pragma once

#include "GenericPlatform/GenericPlatformMisc.h"
#include "Internationalization/Text.h"

#include <functional>

// Shows one box and returns the user's answer. The title is never empty.
using FMessageDialogHandler =
    std::function<EAppReturnType::Type(EAppMsgType::Type MessageType, const FText& Message, const FText& Title)>;

class HOST_API FMessageDialog
{
public:
	static EAppReturnType::Type Open(EAppMsgType::Type MessageType, const FText& Message,
	                                 const FText* OptTitle = nullptr);
#if defined(KEL_HOST_EXTENSIONS)
	// The title by reference, as later engine versions take it.
	static EAppReturnType::Type Open(EAppMsgType::Type MessageType, const FText& Message, const FText& Title)
	{
		return Open(MessageType, Message, &Title);
	}
#endif

	// Installs Handler (an empty one restores the default); returns the one it replaces.
	static FMessageDialogHandler SetHandler(FMessageDialogHandler Handler);
	static void ResetHandler();
	// The default handler's answer for a box type.
	static EAppReturnType::Type DefaultAnswer(EAppMsgType::Type MessageType);
};
