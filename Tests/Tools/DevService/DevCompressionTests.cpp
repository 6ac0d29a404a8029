// The development service's content codings: which bodies it codes, and
// that what it codes comes back whole through the host's HTTP layer.
#include "DevCompression.h"
#include "Host/Http/HttpTestSupport.h"

using namespace KelTest;

namespace
{
// The choice of a content coding is checked twice here. A table calls ChooseCoding directly with
// an offer, a content type and a size, and a fixture then sends real requests to a running
// FDevService. The requests show that the header names the chosen coding while the body read back
// equals the file that was set.
TEST(DevCompression, CodesOnlyLongCompressibleBodiesTheClientOffersACodingFor)
{
	const size_t Long = DevCompression::MinCodedBytes;
	// Zero weight refuses a coding, so "zstd;q=0, gzip" gives gzip. Names must match whole, so
	// "xgzip, zstdx" gives none.
	const struct
	{
		const char* Accept;
		const char* Type;
		size_t Size;
		// Empty means the body goes out uncoded.
		std::string_view Coding;
	} Cases[] = {
	    {"gzip, deflate, br, zstd", "application/json", Long, "zstd"},
	    {"gzip, deflate, br, zstd", "application/json", Long - 1, ""},
	    {"gzip, deflate, br, zstd", "text/plain; charset=utf-8", Long, "zstd"},
	    {"gzip, deflate, br, zstd", "application/octet-stream", Long, ""},
	    {"gzip, deflate, br, zstd", "audio/wav", Long, ""},
	    {"gzip, deflate, br, zstd", "text/event-stream", Long, ""},
	    {"gzip", "application/json", Long, "gzip"},
	    {"GZIP;q=0.5", "application/json", Long, "gzip"},
	    {"zstd;q=0, gzip", "application/json", Long, "gzip"},
	    {"zstd; q=0.0", "application/json", Long, ""},
	    {"br", "application/json", Long, ""},
	    {"identity", "application/json", Long, ""},
	    {"", "application/json", Long, ""},
	    {"xgzip, zstdx", "application/json", Long, ""},
	};
	for (const auto& C : Cases)
		EXPECT_EQ(DevCompression::ChooseCoding(C.Accept, C.Type, C.Size), C.Coding)
		    << C.Accept << " / " << C.Type << " / " << C.Size;
}

class DevServiceCoding : public FHttpTest
{
protected:
	FDevService Service;
};

TEST_F(DevServiceCoding, CodedBodiesArriveWholeAndShortOnesUncoded)
{
	std::string Document = "{\"frames\":[";
	while (Document.size() < 200000)
		Document += "[0.125,-0.5,0.75,1.0],";
	// Every row added above ends in a comma, so this last element is needed to keep the array
	// valid JSON.
	Document += "[0]]}";
	Service.SetFile("/long.json", Document, "application/json");
	Service.SetFile("/short.json", "{\"a\":1}", "application/json");
	// The same bytes as the long JSON file, so only the content type can explain why this one
	// stays uncoded.
	Service.SetFile("/long.bin", Document, "application/octet-stream");

	const struct
	{
		const char* Path;
		const TCHAR* Accept; // null: the layer's own offer
		const TCHAR* Coding;
		const TCHAR* Type;
		std::string Body;
	} Cases[] = {
	    {"/long.json", nullptr, TEXT("zstd"), TEXT("application/json"), Document},
	    {"/long.json", TEXT("gzip"), TEXT("gzip"), TEXT("application/json"), Document},
	    {"/long.json", TEXT("identity"), TEXT(""), TEXT("application/json"), Document},
	    {"/short.json", nullptr, TEXT(""), TEXT("application/json"), "{\"a\":1}"},
	    {"/long.bin", nullptr, TEXT(""), TEXT("application/octet-stream"), Document},
	};
	for (const auto& C : Cases)
	{
		FHttpRequestRef Request = MakeRequest(Service.Url(C.Path));
		if (C.Accept)
			Request->SetHeader(TEXT("Accept-Encoding"), C.Accept);
		const FHttpOutcomeRef O = Start(Request);
		ASSERT_TRUE(TickUntilComplete(O)) << C.Path;
		ASSERT_TRUE(O->bSucceeded && O->Response) << C.Path;
		EXPECT_EQ(O->Response->GetResponseCode(), 200) << C.Path;
		EXPECT_EQ(O->Response->GetHeader(TEXT("Content-Encoding")), FString(C.Coding)) << C.Path;
		// One Content-Type, the file's.
		EXPECT_EQ(O->Response->GetContentType(), FString(C.Type)) << C.Path;
		// Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies, some 200,000
		// characters each, on a mismatch.
		EXPECT_TRUE(O->Body() == C.Body) << C.Path;
	}
}
} // namespace
