// The engine's animation-graph runtime: the base of every node
// (FAnimNode_Base), the links between nodes (FPoseLink) and the contexts the
// graph passes down (initialise, cache bones, update, evaluate).
//
// The graph calls each node as the engine's animation instance does: on
// start Initialize_AnyThread, then CacheBones_AnyThread (again whenever the
// required bones change: LOD, mesh), then every frame PreUpdate on the game
// thread for nodes whose HasPreUpdate is true, then Update_AnyThread and
// Evaluate_AnyThread, usually on a worker thread while the game thread moves
// on. A node calls the same step on its input links; a link forwards to the
// node it is linked to, or, for evaluation, gives the reference pose when
// it is linked to none. Contexts are stack values owned by the caller;
// FPoseContext owns its pose and curves, which point at the proxy's
// required bones.
//
// Host differences: the message stack, node data folding and
// component-space evaluation are not mirrored; a link is made with
// SetLinkNode (the engine links by LinkID when a class is compiled).
#pragma once

#include "Animation/AnimCurveTypes.h"
#include "Animation/AnimInstanceProxy.h"
#include "Animation/AnimTypes.h"
#include "Animation/ExposedValueHandler.h"
#include "BonePose.h"
#include "CoreMinimal.h"

class UAnimInstance;
struct FAnimNode_Base;

struct FAnimationUpdateSharedContext
{
	FAnimationUpdateSharedContext() = default;
	FAnimationUpdateSharedContext(FAnimationUpdateSharedContext&) = delete;
	FAnimationUpdateSharedContext& operator=(const FAnimationUpdateSharedContext&) = delete;
};

struct HOST_API FAnimationBaseContext
{
public:
	FAnimInstanceProxy* AnimInstanceProxy;
	FAnimationUpdateSharedContext* SharedContext;

	FAnimationBaseContext();

protected:
	FAnimationBaseContext(FAnimInstanceProxy* InAnimInstanceProxy,
	                      FAnimationUpdateSharedContext* InSharedContext = nullptr);

public:
	FAnimationBaseContext(const FAnimationBaseContext& InContext);
};

struct FAnimationInitializeContext : public FAnimationBaseContext
{
public:
	FAnimationInitializeContext(FAnimInstanceProxy* InAnimInstanceProxy,
	                            FAnimationUpdateSharedContext* InSharedContext = nullptr)
	    : FAnimationBaseContext(InAnimInstanceProxy, InSharedContext)
	{
	}
};

// Passed when the required bones have changed, so nodes cache their bone
// indices again.
struct FAnimationCacheBonesContext : public FAnimationBaseContext
{
public:
	FAnimationCacheBonesContext(FAnimInstanceProxy* InAnimInstanceProxy) : FAnimationBaseContext(InAnimInstanceProxy) {}
};

struct FAnimationUpdateContext : public FAnimationBaseContext
{
private:
	float DeltaTime;

public:
	FAnimationUpdateContext(FAnimInstanceProxy* InAnimInstanceProxy = nullptr)
	    : FAnimationBaseContext(InAnimInstanceProxy), DeltaTime(0.0f)
	{
	}
	FAnimationUpdateContext(FAnimInstanceProxy* InAnimInstanceProxy, float InDeltaTime,
	                        FAnimationUpdateSharedContext* InSharedContext = nullptr)
	    : FAnimationBaseContext(InAnimInstanceProxy, InSharedContext), DeltaTime(InDeltaTime)
	{
	}
	FAnimationUpdateContext(const FAnimationUpdateContext& Copy) = default;

	// Seconds since the last update.
	float GetDeltaTime() const { return DeltaTime; }
};

struct FPoseContext : public FAnimationBaseContext
{
public:
	FCompactPose Pose;
	FBlendedCurve Curve;

	// A pose of the proxy's required bones, its transforms not set, and a
	// curve set of no valid weight.
	FPoseContext(FAnimInstanceProxy* InAnimInstanceProxy) : FAnimationBaseContext(InAnimInstanceProxy)
	{
		Initialize(InAnimInstanceProxy);
	}
	FPoseContext(const FPoseContext& SourceContext) : FAnimationBaseContext(SourceContext.AnimInstanceProxy)
	{
		Initialize(SourceContext.AnimInstanceProxy);
	}

	void Initialize(FAnimInstanceProxy* InAnimInstanceProxy);

	void ResetToRefPose() { Pose.ResetToRefPose(); }

	bool IsNormalized() const { return Pose.IsNormalized(); }

	FPoseContext& operator=(const FPoseContext& Other)
	{
		if (AnimInstanceProxy != Other.AnimInstanceProxy)
			Initialize(AnimInstanceProxy);
		Pose = Other.Pose;
		Curve = Other.Curve;
		return *this;
	}
};

// What the graph's nodes show of themselves on screen (the game thread,
// after an evaluation): each node adds its line, then gathers its inputs'.
// Host difference: the node's name is its weight and description only (the
// host's structs carry no reflection data to name them); the lines form one
// chain, without the engine's branches (BranchFlow) or cached-pose links.
struct HOST_API FNodeDebugData
{
private:
	struct DebugItem
	{
		DebugItem(FString Data, bool bInPoseSource) : DebugData(Data), bPoseSource(bInPoseSource) {}
		FString DebugData;
		bool bPoseSource;
	};

	float AbsoluteWeight;
	TArray<DebugItem> NodeChain;
	FString NodeDescription;

public:
	struct FFlattenedDebugData
	{
		FFlattenedDebugData(FString Line, float AbsWeight, int32 InIndent, int32 InChainID, bool bInPoseSource)
		    : DebugLine(Line), AbsoluteWeight(AbsWeight), Indent(InIndent), ChainID(InChainID),
		      bPoseSource(bInPoseSource)
		{
		}
		FString DebugLine;
		float AbsoluteWeight;
		int32 Indent;
		int32 ChainID;
		bool bPoseSource;
	};

	FNodeDebugData(const UAnimInstance* InAnimInstance) : AbsoluteWeight(1.f), AnimInstance(InAnimInstance) {}

	void AddDebugItem(FString DebugData, bool bPoseSource = false);

	template <class Type> FString GetNodeName(Type* Node)
	{
		(void)Node;
		FString FinalString = FString::Printf(TEXT("<W:%.1f%%> %s"), double(AbsoluteWeight * 100.f), *NodeDescription);
		NodeDescription.Empty();
		return FinalString;
	}

	void GetFlattenedDebugData(TArray<FFlattenedDebugData>& FlattenedDebugData, int32 Indent, int32& ChainID);
	TArray<FFlattenedDebugData> GetFlattenedDebugData()
	{
		TArray<FFlattenedDebugData> Data;
		int32 ChainID = 0;
		GetFlattenedDebugData(Data, 0, ChainID);
		return Data;
	}

	const UAnimInstance* AnimInstance;
};

struct HOST_API FPoseLinkBase
{
protected:
	FAnimNode_Base* LinkedNode{nullptr};

public:
	FPoseLinkBase() {}

	void Initialize(const FAnimationInitializeContext& Context);
	void CacheBones(const FAnimationCacheBonesContext& Context);
	void Update(const FAnimationUpdateContext& Context);
	void GatherDebugData(FNodeDebugData& DebugData);

	void SetLinkNode(FAnimNode_Base* NewLinkNode);
};

// A local-space pose link.
struct HOST_API FPoseLink : public FPoseLinkBase
{
public:
	// The linked node's pose into Output; the reference pose when unlinked.
	void Evaluate(FPoseContext& Output);
};

struct HOST_API FAnimNode_Base
{
	virtual void Initialize_AnyThread(const FAnimationInitializeContext& Context);
	virtual void CacheBones_AnyThread(const FAnimationCacheBonesContext& Context);
	virtual void Update_AnyThread(const FAnimationUpdateContext& Context);
	virtual void Evaluate_AnyThread(FPoseContext& Output);
	// Called on the game thread.
	virtual void GatherDebugData(FNodeDebugData& DebugData)
	{
		DebugData.AddDebugItem(
		    FString::Printf(TEXT("Non Overriden GatherDebugData! (%s)"), *DebugData.GetNodeName(this)));
	}

	// True: PreUpdate runs on the game thread before each update.
	virtual bool HasPreUpdate() const { return false; }
	virtual void PreUpdate(const UAnimInstance* InAnimInstance) { (void)InAnimInstance; }

	virtual ~FAnimNode_Base() {}

	// The handler of the node's pins (Animation/ExposedValueHandler.h).
	const FExposedValueHandler& GetEvaluateGraphExposedInputs() const;
};
