// The fast_float library as an external module of the plug-in: include/
// holds fast_float 3.9.0's headers (include/fast_float/, from the upstream
// tag v3.9.0), header-only, under LICENSE-MIT or LICENSE-APACHE. The motion
// parser converts number tokens with fast_float::from_chars, correctly
// rounded, where the engine's bundled C++ library has no std::from_chars
// for floating point.
using System.IO;
using UnrealBuildTool;

public class FastFloat : ModuleRules
{
	public FastFloat(ReadOnlyTargetRules Target) : base(Target)
	{
		Type = ModuleType.External;

		PublicSystemIncludePaths.Add(Path.Combine(ModuleDirectory, "include"));
	}
}
