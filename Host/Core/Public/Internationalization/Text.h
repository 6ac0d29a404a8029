// FText: display text (message-box titles and bodies). A thin wrapper of an
// FString with no localisation: FromString keeps the characters as given and
// ToString gives them back unchanged.
#pragma once

#include "Containers/UnrealString.h"

#include <utility>

class FText
{
public:
	FText() = default;

	static FText FromString(FString Source)
	{
		FText Text;
		Text.Value = std::move(Source);
		return Text;
	}

	const FString& ToString() const { return Value; }
	bool IsEmpty() const { return Value.IsEmpty(); }

private:
	FString Value;
};
