#include "MotionView.h"

#include <filesystem>
#include <ostream>

namespace KelMotionView
{
namespace
{
std::string Plural(size_t N, const char* One, const char* Many)
{
	return std::to_string(N) + " " + (N == 1 ? One : Many);
}

std::string Join(const std::vector<std::string>& Items)
{
	std::string Out;
	for (const std::string& S : Items)
		Out += (Out.empty() ? "" : ", ") + S;
	return Out;
}
} // namespace

int32 RunInspect(const FInspectArgs& Args, std::ostream& Out, std::ostream&)
{
	FInspectOptions Options;
	Options.AudioPath = Args.AudioPath;
	const FInspectReport Report = InspectFile(Args.Path, Options);
	Out << (Args.bJson ? ReportJson(Report) : ReportText(Report));
	return Report.ExitStatus();
}

int32 RunPlot(const FPlotArgs& Args, std::ostream& Out, std::ostream& Err)
{
	const FDocumentRecords Doc = ReadMotionFile(Args.Path);
	if (Doc.Form == EMotionForm::Unknown)
	{
		Err << Doc.Error << '\n';
		return 1;
	}
	const FChart Chart =
	    Doc.IsBody() ? BodyChart(Doc.Body) : FaceChart(Doc.Face, Doc.Form != EMotionForm::FaceControlRig);
	std::string Error;
	if (!RenderChart(Chart, Args.Output, Error, Args.Width, Args.Height))
	{
		Err << Error << '\n';
		return 1;
	}
	Out << "wrote " << Args.Output << ": " << Chart.Title << '\n';
	return 0;
}

int32 RunExport(const FExportArgs& Args, std::ostream& Out, std::ostream& Err)
{
	if (Args.BvhPath.empty() && Args.GltfPath.empty())
	{
		Err << "export: give --bvh, --gltf or both\n";
		return 1;
	}
	if (!Args.FacePath.empty() && Args.GltfPath.empty())
	{
		Err << "export: --face goes into the glTF; give --gltf too\n";
		return 1;
	}
	const FDocumentRecords Body = ReadMotionFile(Args.BodyPath);
	if (!Body.IsBody())
	{
		Err << (Body.Error.empty() ? Args.BodyPath + ": a face motion, not a body motion" : Body.Error) << '\n';
		return 1;
	}
	FDocumentRecords Face;
	if (!Args.FacePath.empty())
	{
		Face = ReadMotionFile(Args.FacePath);
		if (!Face.IsFace())
		{
			Err << (Face.Error.empty() ? Args.FacePath + ": a body motion, not a face motion" : Face.Error) << '\n';
			return 1;
		}
	}
	FExportOptions Options;
	Options.Names = Args.Names;
	const FSampledBody Sampled = SampleBody(Body.Body);
	std::string Error;
	if (!Args.BvhPath.empty())
	{
		if (!WriteBvh(Body.Body, Args.BvhPath, Error, Options))
		{
			Err << Error << '\n';
			return 1;
		}
		Out << "wrote " << Args.BvhPath << ": " << Plural(RigJointCount(), "joint", "joints") << ", "
		    << Plural(size_t(Sampled.Frames), "frame", "frames") << " at 30 fps\n";
	}
	if (!Args.GltfPath.empty())
	{
		if (!WriteGltf(Body.Body, Args.FacePath.empty() ? nullptr : &Face.Face, Args.GltfPath, Error, Options))
		{
			Err << Error << '\n';
			return 1;
		}
		Out << "wrote " << Args.GltfPath << ": " << Plural(RigJointCount(), "joint", "joints") << ", "
		    << Plural(size_t(Sampled.Frames), "frame", "frames");
		if (!Args.FacePath.empty())
			Out << ", " << Plural(size_t(Face.Face.curves.Num()), "face curve", "face curves") << " as morph weights";
		Out << '\n';
	}
	if (!Sampled.Missing.empty())
		Out << "not in the motion, left at rest: " << Join(Sampled.Missing) << '\n';
	if (!Sampled.Ignored.empty())
		Out << "not joints of the skeleton, left out: " << Join(Sampled.Ignored) << '\n';
	return 0;
}

FWriteAllResult WriteAll(const FKelBodyData& Body, const FKelFaceData& Face, const std::string& Folder,
                         bool FaceIsControlRig)
{
	FWriteAllResult R;
	std::error_code Code;
	std::filesystem::create_directories(Folder, Code);
	if (Code)
	{
		R.Error = "cannot create " + Folder + ": " + Code.message();
		return R;
	}
	auto Path = [&Folder](const char* Name) { return (std::filesystem::path(Folder) / Name).string(); };
	auto Done = [&R](std::string File, bool bOk)
	{
		if (bOk)
			R.Files.push_back(std::move(File));
		return bOk;
	};
	if (!Body.curves.IsEmpty() &&
	    !Done(Path("body_chart.png"), RenderChart(BodyChart(Body), Path("body_chart.png"), R.Error)))
		return R;
	if (!Face.curves.IsEmpty() &&
	    !Done(Path("face_chart.png"), RenderChart(FaceChart(Face, !FaceIsControlRig), Path("face_chart.png"), R.Error)))
		return R;
	if (!Done(Path("motion.bvh"), WriteBvh(Body, Path("motion.bvh"), R.Error)))
		return R;
	if (!Done(Path("motion.gltf"),
	          WriteGltf(Body, Face.curves.IsEmpty() ? nullptr : &Face, Path("motion.gltf"), R.Error)))
		return R;
	R.bOk = true;
	return R;
}
} // namespace KelMotionView
