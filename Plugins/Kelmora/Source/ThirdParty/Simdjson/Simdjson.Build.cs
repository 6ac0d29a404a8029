// The simdjson library as an external module of the plug-in, carried in
// source: singleheader/ holds simdjson 3.0.1's single-file release
// (simdjson.h and simdjson.cpp, from the upstream tag v3.0.1) and LICENSE
// its licence (Apache 2.0). Nothing is built here and nothing is linked:
// KelUtilsTools compiles simdjson.cpp into itself (Private/Motion/KelSimdjson.cpp),
// so the library lives inside the module's own binary on every platform
// and in every link mode, and its symbols stay the module's own.
//
// The module reads documents through simdjson's error-code interface only,
// so simdjson is compiled without exceptions, as the engine compiles
// modules.
using System.IO;
using UnrealBuildTool;

public class Simdjson : ModuleRules
{
	public Simdjson(ReadOnlyTargetRules Target) : base(Target)
	{
		Type = ModuleType.External;

		PublicSystemIncludePaths.Add(Path.Combine(ModuleDirectory, "singleheader"));
		PublicDefinitions.Add("SIMDJSON_EXCEPTIONS=0");
	}
}
