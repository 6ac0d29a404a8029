// The command line's manners, every command alike: exit codes (0 done, 1
// the work failed or found faults, 2 the command line was wrong), errors as
// "kelutils <command>: ...", did-you-mean, --version, "-" for standard
// input, usage naming "kelutils" rather than the binary's path.
#include "KelUtilsProcess.h"
#include "MotionGen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using KelUtilsTest::FToolResult;
using KelUtilsTest::RunKelUtils;

// The kelutils program is run as a separate process, and its exit code, standard output and
// standard error are compared with what a user should see. The first test walks a table of command
// lines over a few prepared documents, and the others cover oversized arguments and the help
// texts. Expected texts are mostly fragments to be found in the output, so wording around them may
// change without failing a test. The documents live in a temporary directory owned by the test,
// which has to outlast the runs that read them.
TEST(KelUtilsConventionsTest, ExitCodesAndMessages)
{
	KelTest::FScopedTempDir Dir;
	KelMotionGen::FOptions Motion;
	Motion.Frames = 30;
	const std::string Body = KelMotionGen::BodyWhole(Motion);
	const std::string Good = Dir / "body.json";
	KelTest::WriteFileBytes(Good, Body);
	// Three bones of the 22 a body motion needs.
	const std::string Faulty = Dir / "three-bones.json";
	// This is valid JSON, so its case covers a document that can be read but is found at fault,
	// unlike the one below that fails to parse.
	KelTest::WriteFileBytes(Faulty, "{\"totalTime\":0.03,\"curves\":[{\"name\":\"Hips\",\"rotas\":[{\"x\":0,\"y\":0,"
	                                "\"z\":0,\"w\":1}]}],\"Hips\":{\"pos\":[{\"x\":0,\"y\":1,\"z\":0}]}}");
	// Never written: the cases that use this path need the open to fail.
	const std::string Missing = Dir / "missing.json";
	// Not JSON: a comma where the second member's name belongs.
	const std::string NotJson = Dir / "not-json.json";
	KelTest::WriteFileBytes(NotJson, "{\"totalTime\": 1,\n  , \"curves\": []}");

	const struct
	{
		std::vector<std::string> Args;
		std::string Stdin;
		int Code;
		// An empty string here demands nothing, since find("") succeeds on any output. Err is
		// stricter: empty there means the tool must stay silent.
		std::string Out; // found in stdout
		std::string Err; // found in stderr; empty: stderr is empty
	} Cases[] = {
	    // The command line is wrong: 2.
	    {{},
	     "",
	     2,
	     "",
	     "kelutils: a command is required: list, call, run, inspect, plot, export, serve, demo, speak, view, profile, "
	     "play\n"},
	    {{"inpsect", Good}, "", 2, "", "kelutils: 'inpsect' is not a kelutils command; did you mean 'inspect'?\n"},
	    {{"--verison"}, "", 2, "", "kelutils: unknown option '--verison'; did you mean '--version'?\n"},
	    {{"inspect", "--jsno", Good}, "", 2, "", "kelutils inspect: unknown option '--jsno'; did you mean '--json'?\n"},
	    {{"inspect"}, "", 2, "", "kelutils inspect: document is required\n"},
	    {{"run", "--verbos", "x.lua"}, "", 2, "", "kelutils run: unknown option '--verbos'; did you mean '--verbose'?"},
	    {{"demo", "--quiet", "--verbose"}, "", 2, "", "kelutils demo: --quiet excludes --verbose"},
	    {{"export", Good}, "", 2, "", "kelutils export: give --bvh, --gltf or both\n"},
	    {{"export", "-", "--face", "-", "--gltf", Dir / "x.gltf"}, "", 2, "", "kelutils export: only one of"},
	    {{"plot", Good}, "", 2, "", "kelutils plot: --output is required\n"},
	    {{"speak"}, "", 2, "", "kelutils speak: text is required\n"},
	    // A mistyped option is named before what it leaves missing.
	    {{"plot", Good, "--ouput", Dir / "c.png"},
	     "",
	     2,
	     "",
	     "kelutils plot: unknown option '--ouput'; did you mean '--output'?\n"},
	    {{"plot", Good, "-o", Dir / "c.jpg"},
	     "",
	     2,
	     "",
	     "kelutils plot: --output: a chart is written as .png or .svg\n"},
	    {{"plot", Good, "-o", Dir / "c.png", "--width", "10"}, "", 2, "", "kelutils plot: --width: "},
	    {{"-v"}, "", 2, "", "kelutils: unknown option '-v'; did you mean '--version'?\n"},
	    {{"speak", "hello", "--service", "notaurl"}, "", 2, "", "kelutils speak: --service: not a base URL"},
	    {{"demo", "--service", "ftp://host"}, "", 2, "", "kelutils demo: --service: not a base URL"},
	    // Done: 0.
	    {{"--version"}, "", 0, "kelutils " KEL_PROJECT_VERSION "\n", ""},
	    {{"help"}, "", 0, "Usage: kelutils [OPTIONS] [SUBCOMMAND]", ""},
	    {{"help", "inspect"}, "", 0, "Usage: kelutils inspect [OPTIONS] document", ""},
	    {{"inspect", Good}, "", 0, "result     OK", ""},
	    {{"inspect", "-"}, Body, 0, "file       -\n", ""},
	    {{"plot", "-", "-o", Dir / "chart.svg"}, Body, 0, "wrote " + Dir / "chart.svg", ""},
	    {{"export", "-", "--bvh", Dir / "x.bvh"}, Body, 0, "wrote " + Dir / "x.bvh", ""},
	    {{"run", "-", "a", "b"}, "print(arg[0], ...)", 0, "stdin\ta\tb\n", ""},
	    {{"call", "SplitFilePath", "inFilePath=@-"}, "x/clip.json", 0, "\"outFileName\": \"clip\"", ""},
	    // The work failed or found faults: 1.
	    {{"inspect", Faulty}, "", 1, "result     FAILED", "kelutils inspect: " + Faulty + ": FAILED: "},
	    {{"inspect", Missing, "--json"}, "", 1, "\"errors\":1", "kelutils inspect: " + Missing + ": FAILED: "},
	    {{"inspect", "-"}, "[[1, 2", 1, "", "kelutils inspect: -: FAILED: "},
	    {{"inspect", NotJson},
	     "",
	     1,
	     "not JSON at line 2, column 3 (byte 19): expected a member name in double quotes, found ','",
	     "kelutils inspect: "},
	    // The parse functions leave an empty record for a document that does
	    // not parse: call says so.
	    {{"call", "ParseJsonToBodydata", "jsonStr=@" + NotJson},
	     "",
	     1,
	     "\"totalTime\": 0",
	     "kelutils call: ParseJsonToBodydata: the document did not parse: "},
	    {{"call", "ParseJsonToFacedata", "jsonStr=@-"},
	     "{\"a\": [1 2]}",
	     1,
	     "",
	     "at line 1, column 10 (byte 9): expected ',' or ']' after an element, found '2'"},
	    {{"plot", Missing, "-o", Dir / "c.svg"}, "", 1, "", "kelutils plot: cannot open " + Missing},
	    {{"export", "-", "--bvh", Dir / "y.bvh"}, "not json", 1, "", "kelutils export: -: not JSON"},
	    {{"run", "-"}, "\nerror('stop')", 1, "", "kelutils run: stdin:2: stop\n"},
	    {{"run", Missing}, "", 1, "", "kelutils run: cannot open " + Missing},
	};
	for (const auto& Case : Cases)
	{
		// The command line is put together again only for the failure messages, because the loop
		// sets no trace to tell the cases apart.
		std::string Line;
		for (const std::string& Arg : Case.Args)
			Line += " " + Arg;
		const FToolResult R = RunKelUtils(Case.Args, Case.Stdin);
		EXPECT_EQ(R.Code, Case.Code) << "kelutils" << Line << "\n" << R.Err;
		EXPECT_NE(R.Out.find(Case.Out), std::string::npos) << "kelutils" << Line << "\n" << R.Out;
		if (Case.Err.empty())
			EXPECT_EQ(R.Err, "") << "kelutils" << Line;
		else
			EXPECT_NE(R.Err.find(Case.Err), std::string::npos) << "kelutils" << Line << "\n" << R.Err;
		// Every error line names the tool (usage hints and tracebacks follow them).
		if (!R.Err.empty())
		{
			// Searching backwards from position 0 can match only at the very start, so this is a
			// prefix test.
			EXPECT_EQ(R.Err.rfind("kelutils", 0), 0u) << "kelutils" << Line << "\n" << R.Err;
		}
	}
}

TEST(KelUtilsConventionsTest, AnUnreadableOrHugeArgumentIsNotEchoedAtLength)
{
	KelTest::FScopedTempDir Dir;
	// Nothing to report on: the reason alone.
	FToolResult R = RunKelUtils({"inspect", Dir / "nosuch.json"});
	EXPECT_EQ(R.Code, 1);
	EXPECT_EQ(R.Out, "");
	// The division binds tighter than the plus signs, so the path is joined first and then placed
	// in the message. The reason at the end is the system's own text for a file that does not
	// exist.
	EXPECT_EQ(R.Err, "kelutils inspect: cannot open " + Dir / "nosuch.json" + ": No such file or directory\n");

	// 122,880 characters: far too long to repeat in a message, yet under the 128 KiB Linux allows
	// for one argument, so the process can still be started.
	const std::string Huge(120 * 1024, 'a');
	// The long text stands once as a document, once as the command name and once as the document
	// of another command, since each of these has its own error message.
	for (const std::vector<std::string>& Args :
	     {std::vector<std::string>{"inspect", Huge}, {Huge}, {"plot", Huge, "-o", Dir / "c.png"}})
	{
		R = RunKelUtils(Args);
		// The exact code is left open because it differs: an unknown command is a wrong command
		// line, 2, while a document that cannot be opened is failed work, 1.
		EXPECT_NE(R.Code, 0);
		EXPECT_LT(R.Out.size() + R.Err.size(), 2000u) << R.Err.substr(0, 400);
		// A shortened argument ends with its length in brackets. Only the leading digits of 122880
		// are matched, so the last one is free to differ. The failure message is itself cut to 400
		// characters, or it could flood the log with the long argument.
		EXPECT_NE(R.Err.find("...(12288"), std::string::npos) << R.Err.substr(0, 400);
	}
}

TEST(KelUtilsConventionsTest, UsageNamesTheToolNotItsPath)
{
	for (const char* Command : {"inspect", "run", "demo"})
	{
		const FToolResult R = RunKelUtils({Command, "--help"});
		EXPECT_EQ(R.Code, 0);
		EXPECT_NE(R.Out.find(std::string("Usage: kelutils ") + Command + " [OPTIONS]"), std::string::npos) << R.Out;
		// The directory the binary is run from must not show, which it would if usage took the
		// program's name from the path it was started with.
		EXPECT_EQ(R.Out.find(KEL_BIN_DIR), std::string::npos) << R.Out;
	}
	const FToolResult Top = RunKelUtils({"--help"});
	EXPECT_NE(Top.Out.find("Exit codes: 0 done, 1 the work failed or found faults, 2 the command line was wrong."),
	          std::string::npos)
	    << Top.Out;
	// Standard input is the business of the commands that take it.
	const FToolResult List = RunKelUtils({"list", "--help"});
	EXPECT_NE(List.Out.find("Exit codes: "), std::string::npos) << List.Out;
	// The list command reads no standard input, so its help must not mention '-', while the exit
	// codes above still belong there.
	EXPECT_EQ(List.Out.find("'-'"), std::string::npos) << List.Out;
	// An exclusion follows the option's description.
	const FToolResult Demo = RunKelUtils({"demo", "--help"});
	// The run of spaces is part of the expected text, so this also pins the column where
	// descriptions start.
	EXPECT_NE(Demo.Out.find("  --quiet                     Show none of the engine log (not with --verbose)\n"),
	          std::string::npos)
	    << Demo.Out;
	// The exclusion may appear only as the note in brackets. The search is case-sensitive, so it
	// looks for a separate "Excludes" entry and nothing else.
	EXPECT_EQ(Demo.Out.find("Excludes"), std::string::npos) << Demo.Out;
}
