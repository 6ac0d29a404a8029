// The host's extensions of the mirror types exist only with
// KEL_HOST_EXTENSIONS; engine code converts through the engine's forms.
#include "CoreMinimal.h"

#include <string>

std::string ToBytes(const FString& Text)
{
#if defined(KEL_USE_EXTENSION)
	return Text.ToUtf8();
#else
	const FTCHARToUTF8 Converted(*Text, Text.Len());
	return std::string(Converted.Get(), size_t(Converted.Length()));
#endif
}
