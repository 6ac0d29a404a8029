#include "AnimGraphNode_KelMotion.h"

#include "Animation/Skeleton.h"
#include "KelMotionProfile.h"
#include "Kismet2/CompilerResultsLog.h"

#define LOCTEXT_NAMESPACE "KelMotionNode"

FText UAnimGraphNode_KelMotion::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	return LOCTEXT("NodeTitle", "Layer Kelmora Motion");
}

FText UAnimGraphNode_KelMotion::GetTooltipText() const
{
	return LOCTEXT("NodeTooltip",
	               "Layers the motion a Kelmora motion player plays (bone rotations and face curves, through its "
	               "profile) over the input pose, blended by Alpha and the node's mask. Place it after the "
	               "character's locomotion or idle, before the output pose.");
}

FLinearColor UAnimGraphNode_KelMotion::GetNodeTitleColor() const
{
	return FLinearColor(0.2f, 0.6f, 0.8f);
}

FString UAnimGraphNode_KelMotion::GetNodeCategory() const
{
	return TEXT("Kelmora");
}

void UAnimGraphNode_KelMotion::ValidateAnimNodeDuringCompilation(USkeleton* ForSkeleton,
                                                                 FCompilerResultsLog& MessageLog)
{
	Super::ValidateAnimNodeDuringCompilation(ForSkeleton, MessageLog);
	if (!ForSkeleton || !Node.Profile)
		return;
	FKelMotionBinding Binding;
	const FKelMotionBindReport Report = Node.Profile->Check(FAnimNode_KelMotion::MakeTarget(*ForSkeleton), Binding);
	for (const FString& Bone : Report.MissingBones)
		MessageLog.Warning(*FString::Printf(TEXT("@@: the skeleton has no bone '%s' that the profile drives"), *Bone),
		                   this);
	for (const FString& Curve : Report.MissingCurves)
		MessageLog.Warning(*FString::Printf(TEXT("@@: the skeleton has no curve '%s' that the profile drives"), *Curve),
		                   this);
}

#undef LOCTEXT_NAMESPACE
