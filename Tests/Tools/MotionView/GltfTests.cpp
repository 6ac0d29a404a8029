// The glTF writer: the document's shape, and the Khronos validator and
// three.js's GLTFLoader reading what was written.
#include "MotionExport.h"
#include "ViewTestSupport.h"

#include <simdjson.h>

using namespace KelViewTest;

namespace
{
namespace dom = simdjson::dom;

size_t Count(const dom::element& Root, const char* Pointer)
{
	dom::array A;
	return Root.at_pointer(Pointer).get_array().get(A) == simdjson::SUCCESS ? A.size() : 0;
}
} // namespace

TEST(GltfText, ShapeOfBodyAndFace)
{
	const FKelBodyData Body = ReadBody(KelMotionGen::BodyWhole(Gen(40)));
	const FKelFaceData Face = ReadFace(KelMotionGen::FaceWhole(Gen(25)));
	dom::parser Parser;
	const std::string Text = GltfText(Body, &Face);
	dom::element Root;
	ASSERT_EQ(Parser.parse(Text).get(Root), simdjson::SUCCESS);

	EXPECT_EQ(Count(Root, "/nodes"), 53u); // 52 joints and the face mesh
	EXPECT_EQ(Count(Root, "/animations/0/channels"), 52u + 1 + 1);
	EXPECT_EQ(Count(Root, "/meshes/0/primitives/0/targets"), 51u);
	EXPECT_EQ(Count(Root, "/meshes/0/extras/targetNames"), 51u);
	EXPECT_EQ(std::string_view(Root.at_pointer("/nodes/13/name").get_string().value()), "Head");
	// The head carries Neck's child list and the mesh.
	dom::array HeadChildren = Root.at_pointer("/nodes/13/children").get_array().value();
	ASSERT_EQ(HeadChildren.size(), 1u);
	EXPECT_EQ(int64_t(HeadChildren.at(0).get_int64().value()), 52);
	// The weights track: 25 frames of 51 weights.
	const int64_t WeightsSampler = Root.at_pointer("/animations/0/channels/53/sampler").get_int64().value();
	const int64_t Output =
	    Root.at_pointer("/animations/0/samplers/" + std::to_string(WeightsSampler) + "/output").get_int64().value();
	EXPECT_EQ(Root.at_pointer("/accessors/" + std::to_string(Output) + "/count").get_int64().value(), 25 * 51);

	// Mirrored into the right-handed frame: the left leg lies at +X.
	EXPECT_GT(Root.at_pointer("/nodes/1/translation/0").get_double().value(), 0.0);

	const std::string BodyOnly = GltfText(Body, nullptr);
	ASSERT_EQ(Parser.parse(BodyOnly).get(Root), simdjson::SUCCESS);
	EXPECT_EQ(Count(Root, "/nodes"), 52u);
	EXPECT_EQ(Root.at_pointer("/meshes").error(), simdjson::NO_SUCH_FIELD);
	EXPECT_EQ(Count(Root, "/animations/0/channels"), 53u);

	const std::string Rest = GltfText(FKelBodyData(), nullptr);
	ASSERT_EQ(Parser.parse(Rest).get(Root), simdjson::SUCCESS);
	EXPECT_EQ(Root.at_pointer("/animations").error(), simdjson::NO_SUCH_FIELD);
	EXPECT_EQ(Root.at_pointer("/buffers").error(), simdjson::NO_SUCH_FIELD);
}

// Every glTF here passes the validator with no error, and three.js's
// GLTFLoader reads the record's rotations, hips track and face weights
// back from it.
TEST(GltfReaders, ValidatorAndThreeJsAcceptEveryExport)
{
	KEL_REQUIRE_READERS();
	KelTest::FScopedTempDir Dir;
	struct FCase
	{
		const char* Name;
		std::string BodyDoc; // empty: an empty body record
		std::string FaceDoc; // empty: no face
		int32 Frames;
		int32 FaceFrames;
		int32 Step;
		EBoneNames Names;
	};
	const FCase Cases[] = {
	    {"whole-60s", KelMotionGen::BodyWhole(Gen(1800, 52, 3)), KelMotionGen::FaceWhole(Gen(1800)), 1800, 1800, 7,
	     EBoneNames::DM},
	    {"frames-60s", KelMotionGen::BodyFrameArray(Gen(1800, 52, 4)), KelMotionGen::FaceFrameArray(Gen(1800)), 1800,
	     1800, 11, EBoneNames::DM},
	    {"ue-control-rig", KelMotionGen::BodyWhole(Gen(50, 22, 5)), KelMotionGen::FaceControlRig(Gen(70)), 50, 70, 1,
	     EBoneNames::UE},
	    {"body-only", KelMotionGen::BodyWhole(Gen(30, 52, 6)), "", 30, 0, 1, EBoneNames::DM},
	    {"one-frame", KelMotionGen::BodyWhole(Gen(1, 52, 8)), KelMotionGen::FaceWhole(Gen(1)), 1, 1, 1, EBoneNames::DM},
	    {"face-at-rest", "", KelMotionGen::FaceWhole(Gen(20)), 0, 20, 1, EBoneNames::DM},
	    {"rest", "", "", 0, 0, 1, EBoneNames::DM},
	};
	for (const FCase& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		const FKelBodyData Body = C.BodyDoc.empty() ? FKelBodyData() : ReadBody(C.BodyDoc);
		FKelFaceData Face;
		if (!C.FaceDoc.empty())
			Face = ReadFace(C.FaceDoc);
		FExportOptions Options;
		Options.Names = C.Names;
		const std::string Path = Dir / (std::string(C.Name) + ".gltf");
		std::string Error;
		ASSERT_TRUE(WriteGltf(Body, C.FaceDoc.empty() ? nullptr : &Face, Path, Error, Options)) << Error;
		EXPECT_TRUE(
		    GltfReadsBack(Path, Body, C.Frames, C.FaceDoc.empty() ? nullptr : &Face, C.FaceFrames, C.Step, C.Names));
	}
}

TEST(GltfText, UnwritablePathFails)
{
	std::string Error;
	EXPECT_FALSE(WriteGltf(FKelBodyData(), nullptr, "/nonexistent-folder/x.gltf", Error));
	EXPECT_NE(Error.find("/nonexistent-folder/x.gltf"), std::string::npos);
}
