// UAnimGraphNode_KelMotion: the animation blueprint editor's face of
// FAnimNode_KelMotion (AnimNode_KelMotion.h). It holds the runtime node the
// compiled class copies, gives the node its title, tooltip and palette
// category, and at compile time checks the node's profile against the
// blueprint's skeleton, writing every name the skeleton lacks to the
// compiler log as a warning (the runtime node reports the same names once
// when it binds).
//
// Editor only (the UncookedOnly module KelUtilsToolsEditor); the editor's
// game thread.
#pragma once

#include "AnimGraphNode_Base.h"
#include "AnimNode_KelMotion.h"
#include "CoreMinimal.h"

#include "AnimGraphNode_KelMotion.generated.h"

UCLASS(MinimalAPI)
class UAnimGraphNode_KelMotion : public UAnimGraphNode_Base
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = Settings)
	FAnimNode_KelMotion Node;

	// UEdGraphNode interface
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetTooltipText() const override;
	virtual FLinearColor GetNodeTitleColor() const override;
	// End of UEdGraphNode interface

	// UAnimGraphNode_Base interface
	virtual FString GetNodeCategory() const override;
	virtual void ValidateAnimNodeDuringCompilation(USkeleton* ForSkeleton, FCompilerResultsLog& MessageLog) override;
	// End of UAnimGraphNode_Base interface
};
