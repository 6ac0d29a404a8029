// KelDM_Redaction: the blanking of secrets and tokens in text the module
// prints. Exported so that tools and tests print and check text the same
// way.
//
// The free functions are pure functions of their arguments, any thread.
// FKelRedactor holds the secret values of one object's requests (an
// application secret, the tokens it sent and received) for as long as that
// object prints lines about them; its owner resets it when the request is
// over. It is not synchronised: one thread at a time (the module's objects
// use theirs on the game thread).
#pragma once

#include "CoreMinimal.h"
#include "KelUtilsTools.h"

#include <string>

namespace KelDM_Http
{
// Text with no occurrence of Value left (case-sensitive): occurrences are
// removed until none remains, including those the removal itself forms
// ("aabb" without "ab" is ""). An empty Value leaves the text as it is.
KELUTILSTOOLS_API FString BlankValue(const FString& Text, const FString& Value);

// A token answer made fit for a log line: every string value of a member
// named "access_token" (letter case ignored, escapes in the name resolved,
// at any depth) is emptied, the key kept. A text that parses as JSON is
// written again, condensed, when it held such a member; a text that does not
// parse has the string after each such key (a string literal followed by a
// colon) blanked in place. Text without the key is returned unchanged.
KELUTILSTOOLS_API FString BlankAccessTokens(const FString& Text);

// The value after each "access_token" (letter case ignored) written as a
// pair outside JSON's member syntax, as in a query or form
// ("access_token=...", also with the '=' percent-encoded as %3D), a header
// line or a message ("access_token: ..."), is blanked: after the '=' or ':'
// and any blanks, an opening quote (' or ", or an escaped \") is kept and
// the value is the run up to the first blank, quote, backslash, control
// character or one of & # ; , < > ( ) [ ] { }. What the run holds of a URL
// after the token (other parameters after '&') is kept. A JSON member
// ("access_token": "...") is not such a pair: BlankAccessTokens takes it.
KELUTILSTOOLS_API FString BlankAccessTokenPairs(const FString& Text);

// The secret values one object's printed lines must not show.
class KELUTILSTOOLS_API FKelRedactor
{
public:
	// Adds Value (nothing when it is empty) in each form it can take in
	// printed text: as it stands; JSON-escaped (the short escapes, with and
	// without "\/" for '/', and with everything outside ASCII as \uXXXX in
	// lower- and upper-case hex); percent-encoded as UTF-8 (upper- and
	// lower-case hex, and with '+' for a space).
	void Add(const FString& Value);
	// Forgets every value.
	void Reset();
	bool IsEmpty() const { return Forms.IsEmpty(); }

	// Text with every "access_token" value blanked (BlankAccessTokens, then
	// BlankAccessTokenPairs) and no form of any added value left (each
	// removed as BlankValue does), not even one that line breaks split: the
	// characters of such a form go, the breaks stay.
	FString Blank(const FString& Text) const;

private:
	TArray<FString> Forms;
};
} // namespace KelDM_Http
