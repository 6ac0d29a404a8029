// Build rules of the KelUtilsToolsEditor module: the animation blueprint
// editor's node for the runtime module's motion node (an UncookedOnly
// module: editors and cooking load it, packaged games do not).
//
// Public dependencies are the modules whose types the public header names:
// the graph-node base (AnimGraph, which brings BlueprintGraph's UK2Node)
// and the runtime node (KelUtilsTools). UnrealEd gives the compiler log the
// node writes its binding findings to.
using UnrealBuildTool;

public class KelUtilsToolsEditor : ModuleRules
{
	public KelUtilsToolsEditor(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = ModuleRules.PCHUsageMode.UseExplicitOrSharedPCHs;
		CppStandard = CppStandardVersion.Cpp17;

		PublicDependencyModuleNames.AddRange(new string[] { "Core", "CoreUObject", "Engine", "AnimGraph", "KelUtilsTools" });
		PrivateDependencyModuleNames.AddRange(new string[] { "BlueprintGraph", "UnrealEd" });
	}
}
