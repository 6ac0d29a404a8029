// kelutils view as a process, on what it refuses before serving: documents
// of the wrong kind, a port taken, a wrong command line. (Serving, and
// stopping on Ctrl-C, are the browser tests'.)
#include "Tools/KelUtils/KelUtilsProcess.h"
#include "ViewServer.h"

#include <gtest/gtest.h>

namespace
{
const std::string Data = std::string(KEL_SOURCE_DIR) + "/Tests/Tools/Browser/Data/";

TEST(ViewCommand, RefusesWhatItCannotShowOrServe)
{
	// A server of our own holds a port.
	KelViewer::FViewSite Empty;
	KelViewer::FViewServer Holder(Empty);
	std::string Error;
	ASSERT_TRUE(Holder.Start(0, Error)) << Error;
	const std::string Taken = std::to_string(Holder.GetPort());

	const struct
	{
		std::vector<std::string> Args;
		int Code;
		std::string Err; // how stderr begins
	} Cases[] = {
	    {{"view", Data + "face.json", "--no-open"}, 1, "kelutils view: " + Data + "face.json: not a body motion"},
	    {{"view", Data + "body.json", "--face", Data + "body.json", "--no-open"},
	     1,
	     "kelutils view: " + Data + "body.json: not a face motion"},
	    {{"view", Data + "body.json", "--audio", Data + "missing.wav", "--no-open"},
	     1,
	     "kelutils view: cannot open " + Data + "missing.wav"},
	    {{"view", Data + "body.json", "--port", Taken, "--no-open"},
	     1,
	     "kelutils view: cannot listen on 127.0.0.1:" + Taken},
	    {{"view", Data + "body.json", "--port", "65536"}, 2, ""},
	    {{"view"}, 2, ""},
	};
	for (const auto& Case : Cases)
	{
		const KelUtilsTest::FToolResult R = KelUtilsTest::RunKelUtils(Case.Args);
		EXPECT_EQ(R.Code, Case.Code) << Case.Args.back() << ": " << R.Err;
		EXPECT_EQ(R.Err.rfind(Case.Err, 0), 0u) << R.Err;
		EXPECT_EQ(R.Out.find("Viewer at"), std::string::npos) << R.Out;
	}
}
} // namespace
