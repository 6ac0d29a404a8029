// Build rules of the KelUtilsTools runtime module.
//
// Public dependencies are the engine modules whose types appear in the
// module's public headers (objects and reflection, the function library and
// actor base classes, the HTTP request and response types of the request
// objects). Json, the motion parser's JSON reader and its number
// conversion (the plug-in's Simdjson and FastFloat ThirdParty modules, both
// carried in source; Private/Motion/KelSimdjson.cpp compiles simdjson into this
// module) are used only inside the module.
using UnrealBuildTool;

public class KelUtilsTools : ModuleRules
{
	public KelUtilsTools(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = ModuleRules.PCHUsageMode.UseExplicitOrSharedPCHs;
		CppStandard = CppStandardVersion.Cpp17;

		PublicDependencyModuleNames.AddRange(new string[] { "Core", "CoreUObject", "Engine", "HTTP" });
		PrivateDependencyModuleNames.AddRange(new string[] { "Json", "Simdjson", "FastFloat" });
	}
}
