// kelutils export <body.json> [--bvh out.bvh] [--gltf out.gltf|out.glb]
//                 [--face face.json] [--names dm|ue]:
// the body motion on a humanoid skeleton as BVH and/or glTF 2.0, with a face
// motion's curves as morph-target weights in the glTF (KelMotionView's
// MotionExport.h describes both files).
#include "KelUtilsCommand.h"

#include "MotionView.h"

#include <iostream>

namespace
{
class FExportCommand final : public FKelUtilsCommand
{
public:
	CLI::App* Setup(CLI::App& App) override
	{
		CLI::App* Sub = App.add_subcommand("export", "Writes a body motion as BVH and/or glTF 2.0");
		Sub->add_option("body", Args.BodyPath, "A body motion document (whole or frame form)")->required();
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
		{
			std::cerr << "export: give --bvh, --gltf or both\n";
			return 2;
		}
		if (!Args.FacePath.empty() && Args.GltfPath.empty())
		{
			std::cerr << "export: --face goes into the glTF; give --gltf too\n";
			return 2;
		}
		Args.Names = Names == "ue" ? KelMotionView::EBoneNames::UE : KelMotionView::EBoneNames::DM;
		return KelMotionView::RunExport(Args, std::cout, std::cerr);
	}

private:
	KelMotionView::FExportArgs Args;
	std::string Names = "dm";
};
} // namespace

std::unique_ptr<FKelUtilsCommand> MakeExportCommand()
{
	return std::make_unique<FExportCommand>();
}
