// %s takes const TCHAR*: an FString is refused at compile time, by Printf
// and by UE_LOG. KEL_CASE picks the form; KEL_CASE 0 is the accepted one.
#include "CoreMinimal.h"

FString Format(const FString& Name)
{
#if KEL_CASE == 1
	return FString::Printf(TEXT("name %s"), Name);
#elif KEL_CASE == 2
	UE_LOG(LogTemp, Warning, TEXT("name %s"), Name);
	return Name;
#else
	UE_LOG(LogTemp, Warning, TEXT("name %s"), *Name);
	return FString::Printf(TEXT("name %s"), *Name);
#endif
}
