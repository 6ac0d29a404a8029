// The simdjson library as an external module of the plug-in: headers and a
// static library built outside the engine, found under one root folder:
//
//   <root>/include/simdjson.h
//   <root>/lib/libsimdjson.a        (Linux, Mac)
//   <root>/lib/simdjson.lib         (Windows)
//
// The root is the environment variable SIMDJSON_ROOT when it is set (an
// install prefix, e.g. the output of `cmake --install` of a simdjson build
// made with -DSIMDJSON_EXCEPTIONS=OFF and the engine's compiler), else this
// folder's <Platform>/ subfolder (Win64, Linux, Mac), where a project may
// keep a build of its own. The module reads documents through simdjson's
// error-code interface only, so simdjson is compiled without exceptions,
// as the engine compiles modules.
using System;
using System.IO;
using UnrealBuildTool;

public class Simdjson : ModuleRules
{
	public Simdjson(ReadOnlyTargetRules Target) : base(Target)
	{
		Type = ModuleType.External;

		string Root = Environment.GetEnvironmentVariable("SIMDJSON_ROOT");
		if (string.IsNullOrEmpty(Root))
		{
			Root = Path.Combine(ModuleDirectory, Target.Platform.ToString());
		}

		PublicSystemIncludePaths.Add(Path.Combine(Root, "include"));
		PublicDefinitions.Add("SIMDJSON_EXCEPTIONS=0");

		if (Target.Platform == UnrealTargetPlatform.Win64)
		{
			PublicAdditionalLibraries.Add(Path.Combine(Root, "lib", "simdjson.lib"));
		}
		else
		{
			PublicAdditionalLibraries.Add(Path.Combine(Root, "lib", "libsimdjson.a"));
		}
	}
}
