// kelutils export <body.json|-> [--bvh out.bvh] [--gltf out.gltf|out.glb]
//                 [--face face.json|-] [--names dm|ue]:
// the body motion on a humanoid skeleton as BVH and/or glTF 2.0, with a face
// motion's curves as morph-target weights in the glTF (KelMotionView's
// MotionExport.h describes both files). One of the two documents may be
// "-", read from standard input.
#include "CommandErrors.h"
#include "KelUtilsCommand.h"
#include "Progress.h"
#include "StandardInput.h"

#include "MotionView.h"

#include <iostream>
#include <sstream>

namespace
{
class FExportCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = App.add_subcommand("export", "Writes a body motion as BVH and/or glTF 2.0");
		Sub->add_option("body", Args.BodyPath, "A body motion document (whole or frame form; '-': standard input)")
		    ->required();
		Sub->add_option("--bvh", Args.BvhPath, "The BVH file to write");
		Sub->add_option("--gltf", Args.GltfPath,
		                "The glTF file to write: .glb for the binary container, else JSON with the buffer embedded");
		Sub->add_option("--face", Args.FacePath, "A face motion document whose curves animate morph targets");
		Sub->add_option("--names", Names, "Joint names: dm (the service's) or ue (the mannequin's)")
		    ->transform(CLI::IsMember({"dm", "ue"}, CLI::ignore_case))
		    ->capture_default_str();
		return Sub;
	}

	int Run() override
	{
		// Command-line faults exit with 2, as CLI11's own do.
		if (Args.BvhPath.empty() && Args.GltfPath.empty())
			return Usage("give --bvh, --gltf or both");
		if (!Args.FacePath.empty() && Args.GltfPath.empty())
			return Usage("--face goes into the glTF; give --gltf too");
		if (IsStandardInput(Args.BodyPath) && IsStandardInput(Args.FacePath))
			return Usage("only one of the body and the face can come from standard input");
		FCommandErrors Err("export");
		FStandardInput Stdin;
		for (std::string* Path : {&Args.BodyPath, &Args.FacePath})
			if (IsStandardInput(*Path))
			{
				std::string Error;
				*Path = Stdin.CopyPath(Error);
				if (Path->empty())
				{
					Err << Error << '\n';
					return 1;
				}
				Err.ShowAs(*Path, StandardInputName);
			}
		Args.Names = Names == "ue" ? KelMotionView::EBoneNames::UE : KelMotionView::EBoneNames::DM;
		// What it prints waits for the end of the work and its progress line.
		std::ostringstream Out;
		int Code = 0;
		{
			FProgress Progress("export", "exporting the motion");
			Code = KelMotionView::RunExport(Args, Out, Err);
		}
		std::cout << Out.str() << std::flush;
		return Code;
	}

private:
	static int Usage(const std::string& Message)
	{
		PrintCommandError("export", Message);
		return 2;
	}

	KelMotionView::FExportArgs Args;
	std::string Names = "dm";
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeExportCommand()
{
	return std::make_unique<FExportCommand>();
}
