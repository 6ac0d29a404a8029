// The glTF writer: the document's shape, and the Khronos validator and
// three.js's GLTFLoader reading what was written.
#include "MotionExport.h"
#include "ViewTestSupport.h"

#include <simdjson.h>

#include <cstring>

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

	EXPECT_EQ(Count(Root, "/nodes"), 54u); // 52 joints, the figure and the face mesh
	EXPECT_EQ(Count(Root, "/animations/0/channels"), 52u + 1 + 1);
	EXPECT_EQ(Count(Root, "/meshes/1/primitives/0/targets"), 51u);
	EXPECT_EQ(Count(Root, "/meshes/1/extras/targetNames"), 51u);
	EXPECT_EQ(std::string_view(Root.at_pointer("/nodes/13/name").get_string().value()), "Head");
	// The head carries Neck's child list and the face mesh.
	dom::array HeadChildren = Root.at_pointer("/nodes/13/children").get_array().value();
	ASSERT_EQ(HeadChildren.size(), 1u);
	EXPECT_EQ(int64_t(HeadChildren.at(0).get_int64().value()), 53);
	// The weights track: 25 frames of 51 weights.
	const int64_t WeightsSampler = Root.at_pointer("/animations/0/channels/53/sampler").get_int64().value();
	const int64_t Output =
	    Root.at_pointer("/animations/0/samplers/" + std::to_string(WeightsSampler) + "/output").get_int64().value();
	EXPECT_EQ(Root.at_pointer("/accessors/" + std::to_string(Output) + "/count").get_int64().value(), 25 * 51);

	// The skin: every joint, one inverse bind matrix each, the figure a root
	// of the scene beside the hips.
	EXPECT_EQ(Count(Root, "/skins/0/joints"), 52u);
	const int64_t Ibm = Root.at_pointer("/skins/0/inverseBindMatrices").get_int64().value();
	EXPECT_EQ(Root.at_pointer("/accessors/" + std::to_string(Ibm) + "/count").get_int64().value(), 52);
	EXPECT_EQ(Root.at_pointer("/nodes/52/skin").get_int64().value(), 0);
	EXPECT_EQ(Count(Root, "/scenes/0/nodes"), 2u);

	// The right-handed frame: the left leg and arm lie at +X.
	EXPECT_GT(Root.at_pointer("/nodes/1/translation/0").get_double().value(), 0.0);
	EXPECT_GT(Root.at_pointer("/nodes/14/translation/0").get_double().value(), 0.0);

	const std::string BodyOnly = GltfText(Body, nullptr);
	ASSERT_EQ(Parser.parse(BodyOnly).get(Root), simdjson::SUCCESS);
	EXPECT_EQ(Count(Root, "/nodes"), 53u);
	EXPECT_EQ(Count(Root, "/meshes"), 1u);
	EXPECT_EQ(Count(Root, "/animations/0/channels"), 53u);

	// Without keys: the figure in its rest pose, no animation.
	const std::string Rest = GltfText(FKelBodyData(), nullptr);
	ASSERT_EQ(Parser.parse(Rest).get(Root), simdjson::SUCCESS);
	EXPECT_EQ(Root.at_pointer("/animations").error(), simdjson::NO_SUCH_FIELD);
	EXPECT_EQ(Count(Root, "/skins/0/joints"), 52u);
}

// The binary container holds the JSON form's document with the buffer in
// its BIN chunk; the path's extension picks the form.
TEST(GltfText, GlbContainerAndTheExtensionPicksTheForm)
{
	const FKelBodyData Body = ReadBody(KelMotionGen::BodyWhole(Gen(10)));
	const std::string Glb = GlbBytes(Body, nullptr);
	auto U32 = [&Glb](size_t At)
	{
		uint32_t V = 0;
		std::memcpy(&V, Glb.data() + At, 4);
		return V;
	};
	ASSERT_GT(Glb.size(), 28u);
	EXPECT_EQ(Glb.substr(0, 4), "glTF");
	EXPECT_EQ(U32(4), 2u);
	EXPECT_EQ(U32(8), Glb.size());
	const uint32_t JsonLength = U32(12);
	EXPECT_EQ(JsonLength % 4, 0u);
	EXPECT_EQ(Glb.substr(16, 4), "JSON");
	const std::string Json = Glb.substr(20, JsonLength);
	EXPECT_EQ(Glb.substr(20 + JsonLength + 4, 4), std::string("BIN\0", 4));
	const uint32_t BinLength = U32(20 + JsonLength);
	EXPECT_EQ(20 + JsonLength + 8 + BinLength, Glb.size());
	dom::parser Parser;
	dom::element Root;
	ASSERT_EQ(Parser.parse(Json).get(Root), simdjson::SUCCESS);
	EXPECT_EQ(Root.at_pointer("/buffers/0/byteLength").get_int64().value(), int64_t(BinLength));
	EXPECT_EQ(Root.at_pointer("/buffers/0/uri").error(), simdjson::NO_SUCH_FIELD);

	KelTest::FScopedTempDir Dir;
	std::string Error;
	ASSERT_TRUE(WriteGltf(Body, nullptr, Dir / "a.GLB", Error)) << Error;
	ASSERT_TRUE(WriteGltf(Body, nullptr, Dir / "a.gltf", Error)) << Error;
	EXPECT_EQ(KelTest::ReadFileBytes(Dir / "a.GLB"), Glb);
	EXPECT_EQ(KelTest::ReadFileBytes(Dir / "a.gltf"), GltfText(Body, nullptr));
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
		// Every other case in the binary container.
		const std::string Path = Dir / (std::string(C.Name) + ((&C - Cases) % 2 == 0 ? ".gltf" : ".glb"));
		std::string Error;
		ASSERT_TRUE(WriteGltf(Body, C.FaceDoc.empty() ? nullptr : &Face, Path, Error, Options)) << Error;
		EXPECT_TRUE(
		    GltfReadsBack(Path, Body, C.Frames, C.FaceDoc.empty() ? nullptr : &Face, C.FaceFrames, C.Step, C.Names));
	}
}

// Read by three.js, the BVH and the glTF of one motion put every joint at
// the same world position in every frame.
TEST(ExportReaders, BvhAndGltfPutEveryJointAtTheSameWorldPosition)
{
	KEL_REQUIRE_READERS();
	KelTest::FScopedTempDir Dir;
	struct FCase
	{
		const char* Name;
		std::string Doc;
		const char* GltfExtension;
		EBoneNames Names;
	};
	const FCase Cases[] = {
	    {"whole-20s", KelMotionGen::BodyWhole(Gen(600, 52, 11)), ".glb", EBoneNames::DM},
	    {"frames-ue", KelMotionGen::BodyFrameArray(Gen(90, 22, 12)), ".gltf", EBoneNames::UE},
	};
	for (const FCase& C : Cases)
	{
		SCOPED_TRACE(C.Name);
		const FKelBodyData Body = ReadBody(C.Doc);
		FExportOptions Options;
		Options.Names = C.Names;
		const std::string Bvh = Dir / (std::string(C.Name) + ".bvh");
		const std::string Gltf = Dir / (std::string(C.Name) + C.GltfExtension);
		std::string Error;
		ASSERT_TRUE(WriteBvh(Body, Bvh, Error, Options)) << Error;
		ASSERT_TRUE(WriteGltf(Body, nullptr, Gltf, Error, Options)) << Error;
		const FReaderRun Run = RunReader("exports-agree.mjs", {Bvh, Gltf, "0.001"});
		EXPECT_EQ(Run.Status, 0) << Run.Output;
		EXPECT_NE(Run.Output.find("\"joints\":52,"), std::string::npos) << Run.Output;
	}
}

TEST(GltfText, UnwritablePathFails)
{
	std::string Error;
	EXPECT_FALSE(WriteGltf(FKelBodyData(), nullptr, "/nonexistent-folder/x.gltf", Error));
	EXPECT_NE(Error.find("/nonexistent-folder/x.gltf"), std::string::npos);
}
