// KelDM_Log: the module's diagnostic traces.
//
// The file log is a singleton: GetInstance() creates it on first use and
// opens "dm_ue.txt" for appending, relative to the process's working
// directory at that moment (created when missing, never truncated). Log()
// appends "[" + local time as %Y-%m-%d %H:%M:%S.%s + "] " + message (UTF-8)
// and a line break, and flushes at once. When the file cannot be opened, one
// "open file error" line goes to the engine log and every later Log() writes
// nothing until Release(). Release() closes the file and destroys the
// instance; the next GetInstance() reopens the file in append mode. The
// module never releases it itself. Game thread only: the lazy creation is not
// guarded against a second thread.
//
// The static print functions write one engine-log line under KelDM at
// Warning verbosity (printString_ScreenLog shows an on-screen line instead).
// When KelDM is below Warning, nothing is formatted. "%lf" prints six
// decimals.
//
// The messages handed in are logged as they are: callers keep secrets and
// tokens out of them.
#pragma once

#include "CoreMinimal.h"
#include "KelUtilsTools.h"
#include "Math/Quat.h"
#include "Math/Transform.h"
#include "Math/Vector.h"

#include <fstream>

class USkeletalMeshComponent;

class KELUTILSTOOLS_API KelDM_Log
{
public:
	static KelDM_Log& GetInstance();
	void Log(const FString& msg);
	void Release();

	static void printString(FString msg);
	static void printInt(FString name, int32 value);
	static void printFloat(FString name, float value);
	static void printVector(FString name, FVector value);
	static void printQuat(FString name, FQuat value);
	static void printTransform(FString name, FTransform value);
	static void printTransform(FString a, FString b, FTransform t1, FString c, FTransform t2);
	// One line per bone: index, ", ", name, " --> ", parent name (None for the root).
	static void printSkeleton(const USkeletalMeshComponent* component);
	// A new green on-screen line (key -1) for one second, newer lines on top.
	static void printString_ScreenLog(FString msg);

private:
	KelDM_Log();
	~KelDM_Log();
	KelDM_Log(const KelDM_Log&) = delete;
	KelDM_Log& operator=(const KelDM_Log&) = delete;

	std::ofstream mFile;
	static KelDM_Log* mInstancePtr;
};
