// The host's animation runtime: reference skeletons, smart names, the
// skeleton asset, bone containers, and the graph's links and contexts.
#include "Animation/AnimInstanceProxy.h"
#include "Animation/AnimNodeBase.h"
#include "Animation/Skeleton.h"
#include "Animation/SmartName.h"
#include "BoneContainer.h"
#include "ReferenceSkeleton.h"

// ---- Reference skeleton ----

FReferenceSkeletonModifier::FReferenceSkeletonModifier(USkeleton* InSkeleton)
    : RefSkeleton(InSkeleton->ReferenceSkeleton), Skeleton(InSkeleton)
{
}

void FReferenceSkeletonModifier::Add(const FMeshBoneInfo& BoneInfo, const FTransform& BonePose)
{
	const int32 Num = RefSkeleton.FinalRefBoneInfo.Num();
	checkf(!BoneInfo.Name.IsNone() && RefSkeleton.FindBoneIndex(BoneInfo.Name) == INDEX_NONE,
	       "a bone's name is set and unique");
	// As the engine's: more roots only where the skeleton allows them.
	const bool bAnotherRoot = !RefSkeleton.bOnlyOneRootAllowed && BoneInfo.ParentIndex == INDEX_NONE;
	checkf(Num == 0 ? BoneInfo.ParentIndex == INDEX_NONE
	                : (bAnotherRoot || (BoneInfo.ParentIndex >= 0 && BoneInfo.ParentIndex < Num)),
	       "the first bone is a root; every other bone's parent is already there");
	(void)Skeleton;
	RefSkeleton.FinalRefBoneInfo.Add(BoneInfo);
	RefSkeleton.FinalRefBonePose.Add(BonePose);
	RefSkeleton.FinalNameToIndexMap.Add(BoneInfo.Name, Num);
}

int32 FReferenceSkeletonModifier::FindBoneIndex(const FName& BoneName) const
{
	return RefSkeleton.FindBoneIndex(BoneName);
}

const TArray<FMeshBoneInfo>& FReferenceSkeletonModifier::GetRefBoneInfo() const
{
	return RefSkeleton.GetRefBoneInfo();
}

// ---- Smart names ----

FSmartNameMapping::FSmartNameMapping() = default;

FSmartName FSmartNameMapping::AddName(FName InName)
{
	check(!InName.IsNone());
	if (const SmartName::UID_Type* Existing = NameToUid.Find(InName))
		return FSmartName(CurveNameList[*Existing], *Existing);
	check(CurveNameList.Num() < int32(SmartName::MaxUID));
	const SmartName::UID_Type Uid = SmartName::UID_Type(CurveNameList.Add(InName));
	NameToUid.Add(InName, Uid);
	return FSmartName(InName, Uid);
}

bool FSmartNameMapping::GetName(const SmartName::UID_Type& Uid, FName& OutName) const
{
	if (!CurveNameList.IsValidIndex(Uid))
		return false;
	OutName = CurveNameList[Uid];
	return true;
}

void FSmartNameMapping::FillNameArray(TArray<FName>& Array) const
{
	Array = CurveNameList;
}

SmartName::UID_Type FSmartNameMapping::FindUID(const FName& Name) const
{
	const SmartName::UID_Type* Found = NameToUid.Find(Name);
	return Found ? *Found : SmartName::MaxUID;
}

bool FSmartNameMapping::Exists(const SmartName::UID_Type& Uid) const
{
	return CurveNameList.IsValidIndex(Uid);
}

bool FSmartNameMapping::Exists(const FName& Name) const
{
	return NameToUid.Find(Name) != nullptr;
}

// ---- Skeleton ----

const FName USkeleton::AnimCurveMappingName = FName(TEXT("AnimationCurves"));

USkeleton::USkeleton() = default;

bool USkeleton::AddSmartNameAndModify(FName ContainerName, FName NewDisplayName, FSmartName& NewName)
{
	FSmartNameMapping& Mapping = SmartNames.FindOrAdd(ContainerName);
	const bool bExisted = Mapping.Exists(NewDisplayName);
	NewName = Mapping.AddName(NewDisplayName);
	return !bExisted;
}

SmartName::UID_Type USkeleton::GetUIDByName(const FName& ContainerName, const FName& Name) const
{
	const FSmartNameMapping* Mapping = GetSmartNameContainer(ContainerName);
	return Mapping ? Mapping->FindUID(Name) : SmartName::MaxUID;
}

const FSmartNameMapping* USkeleton::GetSmartNameContainer(const FName& ContainerName) const
{
	return SmartNames.Find(ContainerName);
}

// ---- Bone container ----

FBoneContainer::FBoneContainer() : RefSkeleton(nullptr), UIDToArrayIndexLUTValidCount(0), SerialNumber(0) {}

FBoneContainer::FBoneContainer(const TArray<FBoneIndexType>& InRequiredBoneIndexArray,
                               const FCurveEvaluationOption& CurveEvalOption, UObject& InAsset)
    : FBoneContainer()
{
	InitializeTo(InRequiredBoneIndexArray, CurveEvalOption, InAsset);
}

void FBoneContainer::InitializeTo(const TArray<FBoneIndexType>& InRequiredBoneIndexArray,
                                  const FCurveEvaluationOption& CurveEvalOption, UObject& InAsset)
{
	USkeleton* Skeleton = Cast<USkeleton>(&InAsset);
	checkf(Skeleton, "the host's bone containers are made of skeletons");
	Asset = &InAsset;
	AssetSkeleton = Skeleton;
	RefSkeleton = &Skeleton->GetReferenceSkeleton();
	BoneIndicesArray = InRequiredBoneIndexArray;

	const int32 NumSkeletonBones = RefSkeleton->GetNum();
	CompactPoseParentBones.Reset();
	SkeletonToCompactPose.Reset();
	for (int32 Index = 0; Index < NumSkeletonBones; ++Index)
		SkeletonToCompactPose.Add(FCompactPoseBoneIndex(INDEX_NONE));
	for (int32 Compact = 0; Compact < BoneIndicesArray.Num(); ++Compact)
	{
		const int32 SkeletonIndex = BoneIndicesArray[Compact];
		checkf(SkeletonIndex < NumSkeletonBones && (Compact == 0 || SkeletonIndex > BoneIndicesArray[Compact - 1]),
		       "required bones are ascending bones of the skeleton");
		const int32 Parent = RefSkeleton->GetParentIndex(SkeletonIndex);
		const FCompactPoseBoneIndex CompactParent =
		    Parent == INDEX_NONE ? FCompactPoseBoneIndex(INDEX_NONE) : SkeletonToCompactPose[Parent];
		checkf(Parent == INDEX_NONE || CompactParent.IsValid(), "a required bone's parent is required");
		CompactPoseParentBones.Add(CompactParent);
		SkeletonToCompactPose[SkeletonIndex] = FCompactPoseBoneIndex(Compact);
	}
	CacheRequiredAnimCurveUids(CurveEvalOption);
	SerialNumber = uint16(SerialNumber == 0xffff ? 1 : SerialNumber + 1);
}

void FBoneContainer::CacheRequiredAnimCurveUids(const FCurveEvaluationOption& CurveEvalOption)
{
	UIDToArrayIndexLUT.Reset();
	UIDToArrayIndexLUTValidCount = 0;
	const USkeleton* Skeleton = AssetSkeleton.Get();
	const FSmartNameMapping* Mapping =
	    Skeleton ? Skeleton->GetSmartNameContainer(USkeleton::AnimCurveMappingName) : nullptr;
	if (!Mapping || Mapping->GetMaxUID() == SmartName::MaxUID)
		return;
	const int32 NumUids = int32(Mapping->GetMaxUID()) + 1;
	for (int32 Uid = 0; Uid < NumUids; ++Uid)
	{
		FName Name;
		Mapping->GetName(SmartName::UID_Type(Uid), Name);
		const bool bAllowed = CurveEvalOption.bAllowCurveEvaluation &&
		                      !(CurveEvalOption.DisallowedList && CurveEvalOption.DisallowedList->Contains(Name));
		UIDToArrayIndexLUT.Add(bAllowed ? uint16(UIDToArrayIndexLUTValidCount++) : uint16(0xffff));
	}
}

int32 FBoneContainer::GetPoseBoneIndexForBoneName(const FName& BoneName) const
{
	return RefSkeleton ? RefSkeleton->FindBoneIndex(BoneName) : int32(INDEX_NONE);
}

int32 FBoneContainer::GetParentBoneIndex(const int32 BoneIndex) const
{
	return RefSkeleton->GetParentIndex(BoneIndex);
}

FCompactPoseBoneIndex FBoneContainer::GetParentBoneIndex(const FCompactPoseBoneIndex& BoneIndex) const
{
	return CompactPoseParentBones[BoneIndex.GetInt()];
}

// ---- Proxy, contexts and links ----

FAnimInstanceProxy::FAnimInstanceProxy() {}

FAnimInstanceProxy::~FAnimInstanceProxy() = default;

FAnimationBaseContext::FAnimationBaseContext() : AnimInstanceProxy(nullptr), SharedContext(nullptr) {}

FAnimationBaseContext::FAnimationBaseContext(FAnimInstanceProxy* InAnimInstanceProxy,
                                             FAnimationUpdateSharedContext* InSharedContext)
    : AnimInstanceProxy(InAnimInstanceProxy), SharedContext(InSharedContext)
{
}

FAnimationBaseContext::FAnimationBaseContext(const FAnimationBaseContext& InContext) = default;

void FPoseContext::Initialize(FAnimInstanceProxy* InAnimInstanceProxy)
{
	check(InAnimInstanceProxy && InAnimInstanceProxy->GetRequiredBones().IsValid());
	const FBoneContainer& RequiredBone = InAnimInstanceProxy->GetRequiredBones();
	Pose.SetBoneContainer(&RequiredBone);
	Curve.InitFrom(RequiredBone);
}

void FPoseLinkBase::Initialize(const FAnimationInitializeContext& Context)
{
	if (LinkedNode)
		LinkedNode->Initialize_AnyThread(Context);
}

void FPoseLinkBase::CacheBones(const FAnimationCacheBonesContext& Context)
{
	if (LinkedNode)
		LinkedNode->CacheBones_AnyThread(Context);
}

void FPoseLinkBase::Update(const FAnimationUpdateContext& Context)
{
	if (LinkedNode)
		LinkedNode->Update_AnyThread(Context);
}

void FPoseLinkBase::GatherDebugData(FNodeDebugData& DebugData)
{
	if (LinkedNode)
		LinkedNode->GatherDebugData(DebugData);
}

void FNodeDebugData::AddDebugItem(FString DebugData, bool bPoseSource)
{
	NodeChain.Add(DebugItem(DebugData, bPoseSource));
}

void FNodeDebugData::GetFlattenedDebugData(TArray<FFlattenedDebugData>& FlattenedDebugData, int32 Indent,
                                           int32& ChainID)
{
	for (const DebugItem& Item : NodeChain)
		FlattenedDebugData.Add(FFlattenedDebugData(Item.DebugData, AbsoluteWeight, Indent, ChainID, Item.bPoseSource));
}

void FPoseLinkBase::SetLinkNode(FAnimNode_Base* NewLinkNode)
{
	LinkedNode = NewLinkNode;
}

void FPoseLink::Evaluate(FPoseContext& Output)
{
	if (LinkedNode)
		LinkedNode->Evaluate_AnyThread(Output);
	else
		Output.ResetToRefPose();
}

void FAnimNode_Base::Initialize_AnyThread(const FAnimationInitializeContext& Context)
{
	(void)Context;
}

void FAnimNode_Base::CacheBones_AnyThread(const FAnimationCacheBonesContext& Context)
{
	(void)Context;
}

void FAnimNode_Base::Update_AnyThread(const FAnimationUpdateContext& Context)
{
	(void)Context;
}

void FAnimNode_Base::Evaluate_AnyThread(FPoseContext& Output)
{
	(void)Output;
}

void FExposedValueHandler::Execute(const FAnimationBaseContext& Context) const
{
	(void)Context;
}

const FExposedValueHandler& FAnimNode_Base::GetEvaluateGraphExposedInputs() const
{
	static const FExposedValueHandler Unbound;
	return Unbound;
}
