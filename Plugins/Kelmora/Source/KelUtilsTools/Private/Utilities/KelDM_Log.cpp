/*
 * Offers two separate kinds of logging. GetInstance creates one shared object on first use, and
 * Log appends timestamped lines to its text file; UKelDM_BpFuncLib::WriteLog is a shortcut to that
 * path. The print functions need no instance: they format engine types into the KelDM log category
 * as warnings, or show a message on screen.
 */
#include "KelDM_Log.h"

#include "Components/SkeletalMeshComponent.h"
#include "Engine/Engine.h"
#include "KelDM_BpFuncLib.h"
#include "Math/Color.h"
#include "Math/Vector2D.h"
#include "Misc/DateTime.h"

KelDM_Log* KelDM_Log::mInstancePtr = nullptr;

KelDM_Log::KelDM_Log()
{
	// Append mode keeps the lines of earlier runs; the relative name depends on the process's
	// working directory.
	mFile.open("dm_ue.txt", std::ios::out | std::ios::app);
}

KelDM_Log::~KelDM_Log()
{
	if (mFile.is_open())
		mFile.close();
}

KelDM_Log& KelDM_Log::GetInstance()
{
	if (!mInstancePtr)
	{
		KelDM_Log* Instance = new KelDM_Log();
		// The instance is kept even when the open fails, so the error is reported once and later
		// Log calls drop their messages.
		if (!Instance->mFile.is_open())
			printString(TEXT("open file error"));
		mInstancePtr = Instance;
	}
	return *mInstancePtr;
}

void KelDM_Log::Log(const FString& msg)
{
	if (!mFile.is_open())
		return;
	const FString Line = TEXT("[") + FDateTime::Now().ToString(TEXT("%Y-%m-%d %H:%M:%S.%s")) + TEXT("] ") + msg;
	const FTCHARToUTF8 Utf8(Line);
	mFile.write(Utf8.Get(), Utf8.Length());
	mFile << '\n';
	// Flushing per line hands each message to the system at once, so it is not lost in the
	// stream's buffer if the process crashes.
	mFile.flush();
}

// The object must come from new and must not be touched after this call. Clearing the shared
// pointer first lets the next GetInstance build a new object and reopen the file.
void KelDM_Log::Release()
{
	if (mFile.is_open())
		mFile.close();
	if (mInstancePtr == this)
		mInstancePtr = nullptr;
	delete this;
}

void KelDM_Log::printString(FString msg)
{
	UE_LOG(KelDM, Warning, TEXT("%s"), *msg);
}

void KelDM_Log::printInt(FString name, int32 value)
{
	UE_LOG(KelDM, Warning, TEXT("%s:[%d]"), *name, value);
}

void KelDM_Log::printFloat(FString name, float value)
{
	UE_LOG(KelDM, Warning, TEXT("%s:[%lf]"), *name, double(value));
}

void KelDM_Log::printVector(FString name, FVector value)
{
	UE_LOG(KelDM, Warning, TEXT("%s:[%lf, %lf, %lf]"), *name, value.X, value.Y, value.Z);
}

void KelDM_Log::printQuat(FString name, FQuat value)
{
	// W is printed first, unlike FQuat's own X, Y, Z, W order.
	UE_LOG(KelDM, Warning, TEXT("%s(wxyz):[%lf, %lf, %lf, %lf]"), *name, value.W, value.X, value.Y, value.Z);
}

void KelDM_Log::printTransform(FString name, FTransform value)
{
	const FVector Pos = value.GetTranslation();
	const FQuat Rot = value.GetRotation();
	const FVector Scale = value.GetScale3D();
	UE_LOG(KelDM, Warning,
	       TEXT("%s, pos:[%lf, %lf, %lf], quat:[%lf, %lf, %lf, %lf], euler:[%lf, %lf, %lf], scale:[%lf, %lf, %lf]"),
	       *name, Pos.X, Pos.Y, Pos.Z, Rot.W, Rot.X, Rot.Y, Rot.Z, Rot.Euler().X, Rot.Euler().Y, Rot.Euler().Z, Scale.X,
	       Scale.Y, Scale.Z);
}

// Puts two rotations on one line for comparison, as Euler degrees and as quaternions; translation
// and scale are left out.
void KelDM_Log::printTransform(FString a, FString b, FTransform t1, FString c, FTransform t2)
{
	const FQuat R1 = t1.GetRotation();
	const FQuat R2 = t2.GetRotation();
	UE_LOG(KelDM, Warning,
	       TEXT("%s, %s:{rot:[%lf, %lf, %lf], quat:[%lf, %lf, %lf, %lf]}, %s:{rot:[%lf, %lf, %lf], quat:[%lf, %lf, "
	            "%lf, %lf]}"),
	       *a, *b, R1.Euler().X, R1.Euler().Y, R1.Euler().Z, R1.W, R1.X, R1.Y, R1.Z, *c, R2.Euler().X, R2.Euler().Y,
	       R2.Euler().Z, R2.W, R2.X, R2.Y, R2.Z);
}

void KelDM_Log::printSkeleton(const USkeletalMeshComponent* component)
{
	if (!component)
		return;
	printString(TEXT("---------------------------"));
	// Bone by bone in index order (GetBoneNames is not const).
	for (int32 Index = 0; Index < component->GetNumBones(); ++Index)
	{
		const FName Name = component->GetBoneName(Index);
		// A root bone has no parent, so its line ends in None.
		printString(FString::FromInt(component->GetBoneIndex(Name)) + TEXT(", ") + Name.ToString() + TEXT(" --> ") +
		            component->GetParentBone(Name).ToString());
	}
}

void KelDM_Log::printString_ScreenLog(FString msg)
{
	// Key -1 adds a new message instead of replacing an earlier one.
	GEngine->AddOnScreenDebugMessage(-1, 1.0f, FColor::Green, msg, true, FVector2D(1.0, 1.0));
}

void UKelDM_BpFuncLib::WriteLog(FString msg)
{
	KelDM_Log::GetInstance().Log(msg);
}
