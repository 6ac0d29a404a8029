// Motion document parsing, side by side in one run, per document form:
//  - the module's parser on engine text (FString),
//  - the module's parser on UTF-8 bytes,
//  - simdjson alone: parse plus a walk that reads every number, DOM and
//    On-Demand (the faster is the floor),
//  - the reference object-model path (FJsonSerializer into FJsonObject).
// Documents come from the motion generator: 60 s at 30 fps (1,800 frames),
// 52 bones, numbers with 9 to 17 significant digits; the frame forms are the
// same motion as 1,800 frame documents streamed through Begin, V2 and End.
//
// Peak memory is measured by this executable's own operator new/delete
// (live bytes, peak since a mark): one parse on a fresh thread, so that the
// per-thread parser and text buffers are counted too, as
//     peak / (text bytes + finished record bytes).
//
// After the table, one line per form:
//     summary <form>: utf8/simdjson=<r> fstring/simdjson=<r> fast/reference=<r> peak/(text+record)=<r>
// (throughput ratios, each entry's best repetition; fast/reference takes
// the slower of the two entries),
// then one line per whole form and spelling of the same motion (the
// generator's spelling options: indented with LF or CR LF, numbers in
// shortest exponent form or with few digits, members in reverse order),
// against simdjson's On-Demand walk:
//     summary <form>/<spelling>: utf8/simdjson=<r> fstring/simdjson=<r> peak/(text+record)=<r>
#include "BenchReporter.h"
#include "KelBodyData.h"
#include "KelDM_BpFuncLib.h"
#include "KelFaceData.h"
#include "KelMotionParse.h"
#include "MotionGen.h"
#include "Support/MotionReference.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------
// Counting allocator.

namespace
{
// Bytes now held through the operators below, counted by malloc_usable_size. Memory a library
// takes with malloc directly never enters this figure. It runs for the whole process, so a reader
// has to subtract a base taken earlier.
std::atomic<int64_t> GLiveBytes{0};
// Highest value of GLiveBytes seen since a reader last stored a mark here. Count only raises it;
// MeasurePeak lowers it by storing the current live bytes before a parse.
std::atomic<int64_t> GPeakBytes{0};

// Adds a new block to the live total and lifts the peak if the total passed it. It can run on
// several threads at once, so both counters are updated atomically without a lock, and it must not
// allocate through operator new, which would call it again.
void Count(void* Ptr)
{
	if (!Ptr)
		return;
	// fetch_add returns the total before the addition, so the block's size is added once more to
	// get the total after it: with 100 bytes live and a block of 24 usable bytes it returns 100
	// and Live is 124.
	const int64_t Live = GLiveBytes.fetch_add(int64_t(malloc_usable_size(Ptr))) + int64_t(malloc_usable_size(Ptr));
	int64_t Peak = GPeakBytes.load(std::memory_order_relaxed);
	// A failed exchange reloads Peak with the stored value, so the loop ends either when this
	// total is written or when another thread has already recorded one at least as high. A lower
	// total therefore never overwrites a higher peak.
	while (Live > Peak && !GPeakBytes.compare_exchange_weak(Peak, Live))
	{
	}
}

// Shared by the throwing and nothrow forms of new that take no alignment. It reports failure by
// exception, and counts a block only once it is known to exist.
void* Allocate(size_t Size)
{
	// A request for zero bytes becomes one byte, because malloc(0) may return null, which would be
	// taken for a failure, while operator new must return a non-null pointer.
	void* Ptr = std::malloc(Size ? Size : 1);
	if (!Ptr)
		throw std::bad_alloc();
	Count(Ptr);
	return Ptr;
}

// The counterpart of Allocate for over-aligned types. Blocks from posix_memalign are given back
// with free, which is why the aligned deletes can share Release with the plain ones.
void* AllocateAligned(size_t Size, std::align_val_t Align)
{
	void* Ptr = nullptr;
	// posix_memalign accepts only a power of two that is a multiple of the pointer size, so
	// smaller alignments are raised: with 8-byte pointers, a request for 4 becomes 8. It reports
	// failure by its return value.
	if (posix_memalign(&Ptr, std::max(sizeof(void*), size_t(Align)), Size ? Size : 1) != 0)
		throw std::bad_alloc();
	Count(Ptr);
	return Ptr;
}

void Release(void* Ptr)
{
	if (!Ptr)
		return;
	// The size has to be read before free, while the block is still valid. It is the same measure
	// Count added, so a block's allocation and release cancel exactly, whatever size the caller
	// asked for.
	GLiveBytes.fetch_sub(int64_t(malloc_usable_size(Ptr)));
	std::free(Ptr);
}
} // namespace

void* operator new(size_t Size)
{
	return Allocate(Size);
}
void* operator new[](size_t Size)
{
	return Allocate(Size);
}
// The nothrow forms turn the exception from Allocate into a null result. Letting it leave a
// noexcept function would end the program.
void* operator new(size_t Size, const std::nothrow_t&) noexcept
{
	try
	{
		return Allocate(Size);
	}
	catch (...)
	{
		return nullptr;
	}
}
void* operator new[](size_t Size, const std::nothrow_t&) noexcept
{
	try
	{
		return Allocate(Size);
	}
	catch (...)
	{
		return nullptr;
	}
}
void* operator new(size_t Size, std::align_val_t Align)
{
	return AllocateAligned(Size, Align);
}
void* operator new[](size_t Size, std::align_val_t Align)
{
	return AllocateAligned(Size, Align);
}
void operator delete(void* Ptr) noexcept
{
	Release(Ptr);
}
void operator delete[](void* Ptr) noexcept
{
	Release(Ptr);
}
// The sized and aligned deletes ignore their extra arguments, since Release asks the allocator for
// the block's size. Every form must end in Release, or the live total would drift upwards.
void operator delete(void* Ptr, size_t) noexcept
{
	Release(Ptr);
}
void operator delete[](void* Ptr, size_t) noexcept
{
	Release(Ptr);
}
void operator delete(void* Ptr, std::align_val_t) noexcept
{
	Release(Ptr);
}
void operator delete[](void* Ptr, std::align_val_t) noexcept
{
	Release(Ptr);
}
void operator delete(void* Ptr, size_t, std::align_val_t) noexcept
{
	Release(Ptr);
}
void operator delete[](void* Ptr, size_t, std::align_val_t) noexcept
{
	Release(Ptr);
}

// ---------------------------------------------------------------------------
// Documents.

namespace
{
// The same documents in each representation a parser takes: UTF-8 strings, engine text, and
// simdjson's padded strings, which have the spare readable bytes after the text that its parsers
// need. Converting them beforehand keeps the conversion out of the timed loops.
struct FDocuments
{
	std::string BodyWhole;
	std::vector<std::string> BodyFrames;
	std::string FaceWhole;
	std::vector<std::string> FaceFrames;
	FString BodyWholeText, FaceWholeText;
	std::vector<FString> BodyFrameTexts, FaceFrameTexts;
	simdjson::padded_string BodyWholePadded, FaceWholePadded;
	std::vector<simdjson::padded_string> BodyFramesPadded, FaceFramesPadded;
	TArray<FString> Bones;
	// Sums of the UTF-8 sizes of all frame documents, used as the byte count for every way of
	// parsing the frame forms.
	size_t BodyFrameBytes = 0, FaceFrameBytes = 0;
};

// The whole forms' documents in another spelling.
struct FSpelled
{
	std::string Utf8;
	FString Text;
	simdjson::padded_string Padded;
};

// The position in this array is the spelling index used everywhere below: it picks the document in
// SpelledDocument and the name in SpelledName.
constexpr KelMotionGen::ESpelling Spellings[] = {
    KelMotionGen::ESpelling::Indented,    KelMotionGen::ESpelling::IndentedCrlf, KelMotionGen::ESpelling::Exponent,
    KelMotionGen::ESpelling::FewDigits,   KelMotionGen::ESpelling::Reordered,    KelMotionGen::ESpelling::Blanks2,
    KelMotionGen::ESpelling::Blanks4Crlf, KelMotionGen::ESpelling::NonAscii};
constexpr int32_t NumSpellings = int32_t(std::size(Spellings));

// [0][spelling]: body whole, [1][spelling]: face whole.
const FSpelled& SpelledDocument(bool bFace, int32_t Spelling)
{
	// Built on the first call, once even if threads race for it, and never deleted, so the
	// references handed out stay valid until the process ends.
	static const std::vector<FSpelled>* Docs = []
	{
		auto* D = new std::vector<FSpelled>(2 * NumSpellings);
		for (int32_t Face = 0; Face < 2; ++Face)
			for (int32_t I = 0; I < NumSpellings; ++I)
			{
				KelMotionGen::FOptions O;
				// The same seed as in Documents, for every spelling, so that only the way the text
				// is written differs between entries.
				O.Seed = 60;
				O.Spelling = Spellings[I];
				// Body documents fill the first half and face documents the second. With 8
				// spellings, the face document of spelling 2 is at 1 * 8 + 2 = 10 of 16; the
				// return below uses the same formula.
				FSpelled& Out = (*D)[size_t(Face * NumSpellings + I)];
				Out.Utf8 = Face ? KelMotionGen::FaceWhole(O) : KelMotionGen::BodyWhole(O);
				Out.Text = FString::FromUtf8(Out.Utf8);
				Out.Padded = simdjson::padded_string(Out.Utf8);
			}
		return D;
	}();
	return (*Docs)[size_t((bFace ? 1 : 0) * NumSpellings + Spelling)];
}

// Makes all documents on the first call and returns the same object afterwards. ParseOnce calls
// this inside the timed loop, so main calls it first to keep the generation out of the
// measurements.
const FDocuments& Documents()
{
	static const FDocuments* Docs = []
	{
		auto* D = new FDocuments;
		KelMotionGen::FOptions O;
		O.Seed = 60;
		D->BodyWhole = KelMotionGen::BodyWhole(O);
		D->BodyFrames = KelMotionGen::BodyFrames(O);
		D->FaceWhole = KelMotionGen::FaceWhole(O);
		D->FaceFrames = KelMotionGen::FaceFrames(O);
		D->BodyWholeText = FString::FromUtf8(D->BodyWhole);
		D->FaceWholeText = FString::FromUtf8(D->FaceWhole);
		D->BodyWholePadded = simdjson::padded_string(D->BodyWhole);
		D->FaceWholePadded = simdjson::padded_string(D->FaceWhole);
		for (const std::string& F : D->BodyFrames)
		{
			D->BodyFrameTexts.push_back(FString::FromUtf8(F));
			D->BodyFramesPadded.emplace_back(F);
			D->BodyFrameBytes += F.size();
		}
		for (const std::string& F : D->FaceFrames)
		{
			D->FaceFrameTexts.push_back(FString::FromUtf8(F));
			D->FaceFramesPadded.emplace_back(F);
			D->FaceFrameBytes += F.size();
		}
		for (const std::string& Name : KelMotionGen::BoneNames())
			D->Bones.Add(FString::FromUtf8(Name));
		return D;
	}();
	return *Docs;
}

// ---- simdjson alone ----

double WalkDom(simdjson::dom::element E)
{
	switch (E.type())
	{
	case simdjson::dom::element_type::ARRAY:
	{
		double Sum = 0;
		simdjson::dom::array Array;
		if (E.get_array().get(Array))
			return 0;
		for (simdjson::dom::element Child : Array)
			Sum += WalkDom(Child);
		return Sum;
	}
	case simdjson::dom::element_type::OBJECT:
	{
		double Sum = 0;
		simdjson::dom::object Object;
		if (E.get_object().get(Object))
			return 0;
		for (simdjson::dom::key_value_pair Member : Object)
			Sum += WalkDom(Member.value);
		return Sum;
	}
	case simdjson::dom::element_type::DOUBLE:
		// The element's type was matched by the case, so the getter can't fail and the error check
		// is left out. The DOM keeps three number types apart, hence the three cases.
		return E.get_double().value_unsafe();
	case simdjson::dom::element_type::INT64:
		return double(E.get_int64().value_unsafe());
	case simdjson::dom::element_type::UINT64:
		return double(E.get_uint64().value_unsafe());
	default:
		return 0;
	}
}

// The On-Demand counterpart of WalkDom. Here numbers are converted from the text only when
// get_double is called, so the walk does much of the parsing work. Values are read once, in
// document order, and those not read are skipped as the iteration advances.
double WalkOnDemand(simdjson::ondemand::value V)
{
	simdjson::ondemand::json_type Type;
	if (V.type().get(Type))
		return 0;
	switch (Type)
	{
	case simdjson::ondemand::json_type::array:
	{
		double Sum = 0;
		// value_unsafe takes the child without looking at the error code, so this walk expects
		// well-formed JSON; it is no validator.
		for (auto Child : V.get_array())
			Sum += WalkOnDemand(Child.value_unsafe());
		return Sum;
	}
	case simdjson::ondemand::json_type::object:
	{
		double Sum = 0;
		for (auto Member : V.get_object())
			Sum += WalkOnDemand(Member.value());
		return Sum;
	}
	case simdjson::ondemand::json_type::number:
		return V.get_double().value_unsafe();
	default:
		return 0;
	}
}

double DomOnce(simdjson::dom::parser& Parser, const simdjson::padded_string& Text)
{
	// The element points into memory owned by the parser and is valid only until its next parse,
	// so the walk is finished before returning. The parser keeps its buffers for the next call.
	return WalkDom(Parser.parse(Text).value_unsafe());
}

double OnDemandOnce(simdjson::ondemand::parser& Parser, const simdjson::padded_string& Text)
{
	// The values read in the walk refer to Doc, the parser and the text, so Doc is held in a local
	// until the walk is done. get_value needs an object or array at the root; simdjson refuses it
	// for a lone scalar.
	simdjson::ondemand::document Doc = Parser.iterate(Text).value_unsafe();
	return WalkOnDemand(Doc.get_value().value_unsafe());
}

// ---- The forms ----

enum class EForm
{
	BodyWhole,
	BodyFrames,
	FaceWhole,
	FaceFrames
};
// Indexed by the value of EForm, so the order of the two must match; main also runs through the
// forms as the integers 0 to 3.
const char* const FormNames[] = {"body-whole", "body-frames", "face-whole", "face-frames"};

size_t FormBytes(EForm Form)
{
	const FDocuments& D = Documents();
	switch (Form)
	{
	case EForm::BodyWhole:
		return D.BodyWhole.size();
	case EForm::BodyFrames:
		return D.BodyFrameBytes;
	case EForm::FaceWhole:
		return D.FaceWhole.size();
	case EForm::FaceFrames:
		return D.FaceFrameBytes;
	}
	// Reached only by a value outside the enumeration.
	return 0;
}

enum class EWay
{
	FString,
	Utf8,
	Dom,
	OnDemand,
	Reference
};
// Indexed by EWay and used both to register entries and to look up their results, so a new way
// needs its name at the same position, and the loop bound of 5 in main raised.
const char* const WayNames[] = {"fstring", "utf8", "simdjson_dom", "simdjson_ondemand", "reference"};

// One parse of the whole form the given way.
void ParseOnce(EForm Form, EWay Way)
{
	const FDocuments& D = Documents();
	// Parsers and streams live as long as the thread, so repeated iterations reuse simdjson's
	// buffers instead of paying for their allocation each time.
	thread_local simdjson::dom::parser Dom;
	thread_local simdjson::ondemand::parser OnDemand;
	thread_local KelMotionReference::FReferenceStreams Streams;
	switch (Form)
	{
	case EForm::BodyWhole:
	{
		// A fresh record per call: the module's parsers and the reference fill it, and its
		// destruction falls within the timed call. The two simdjson ways leave it empty, so their
		// time holds no cost of building a record.
		FKelBodyData R;
		if (Way == EWay::FString)
			UKelDM_BpFuncLib::ParseJsonToBodydata(D.BodyWholeText, R);
		else if (Way == EWay::Utf8)
			KelMotion::ParseJsonToBodydata(std::string_view(D.BodyWhole), R);
		else if (Way == EWay::Dom)
			benchmark::DoNotOptimize(DomOnce(Dom, D.BodyWholePadded));
		else if (Way == EWay::OnDemand)
			benchmark::DoNotOptimize(OnDemandOnce(OnDemand, D.BodyWholePadded));
		else
			KelMotionReference::ParseJsonToBodydata(D.BodyWholeText, R);
		benchmark::DoNotOptimize(R.curves.GetData());
		return;
	}
	case EForm::FaceWhole:
	{
		FKelFaceData R;
		if (Way == EWay::FString)
			UKelDM_BpFuncLib::ParseJsonToFacedata(D.FaceWholeText, R);
		else if (Way == EWay::Utf8)
			KelMotion::ParseJsonToFacedata(std::string_view(D.FaceWhole), R);
		else if (Way == EWay::Dom)
			benchmark::DoNotOptimize(DomOnce(Dom, D.FaceWholePadded));
		else if (Way == EWay::OnDemand)
			benchmark::DoNotOptimize(OnDemandOnce(OnDemand, D.FaceWholePadded));
		else
			KelMotionReference::ParseJsonToFacedata(D.FaceWholeText, R);
		benchmark::DoNotOptimize(R.curves.GetData());
		return;
	}
	case EForm::BodyFrames:
	{
		FKelBodyData R;
		float Total = 0;
		if (Way == EWay::FString || Way == EWay::Utf8)
		{
			// Both module entries share Begin and End and differ only in the call per frame. The
			// order is fixed: Begin, the frames in sequence, then End, which delivers the record
			// into R.
			UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
			for (size_t I = 0; I < D.BodyFrames.size(); ++I)
				if (Way == EWay::FString)
					UKelDM_BpFuncLib::ParseJsonToBodydataV2(D.BodyFrameTexts[I], D.Bones);
				else
					KelMotion::ParseJsonToBodydataV2(std::string_view(D.BodyFrames[I]), D.Bones);
			UKelDM_BpFuncLib::EndParseJsonToBodydataV2(R, Total);
		}
		else if (Way == EWay::Reference)
		{
			Streams.BeginParseJsonToBodydataV2();
			for (const FString& Text : D.BodyFrameTexts)
				Streams.ParseJsonToBodydataV2(Text, D.Bones);
			Streams.EndParseJsonToBodydataV2(R, Total);
		}
		else
			for (const simdjson::padded_string& Text : D.BodyFramesPadded)
				benchmark::DoNotOptimize(Way == EWay::Dom ? DomOnce(Dom, Text) : OnDemandOnce(OnDemand, Text));
		benchmark::DoNotOptimize(R.curves.GetData());
		return;
	}
	case EForm::FaceFrames:
	{
		FKelFaceData R;
		// End requires this output; the benchmark doesn't use it.
		float Total = 0;
		if (Way == EWay::FString || Way == EWay::Utf8)
		{
			UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
			for (size_t I = 0; I < D.FaceFrames.size(); ++I)
				if (Way == EWay::FString)
					UKelDM_BpFuncLib::ParseJsonToFacedataV2(D.FaceFrameTexts[I]);
				else
					KelMotion::ParseJsonToFacedataV2(std::string_view(D.FaceFrames[I]));
			UKelDM_BpFuncLib::EndParseJsonToFacedataV2(R, Total);
		}
		else if (Way == EWay::Reference)
		{
			Streams.BeginParseJsonToFacedataV2();
			for (const FString& Text : D.FaceFrameTexts)
				Streams.ParseJsonToFacedataV2(Text);
			Streams.EndParseJsonToFacedataV2(R, Total);
		}
		else
			for (const simdjson::padded_string& Text : D.FaceFramesPadded)
				benchmark::DoNotOptimize(Way == EWay::Dom ? DomOnce(Dom, Text) : OnDemandOnce(OnDemand, Text));
		benchmark::DoNotOptimize(R.curves.GetData());
		return;
	}
	}
}

void BM_Parse(benchmark::State& State, EForm Form, EWay Way)
{
	for (auto _ : State)
		ParseOnce(Form, Way);
	// The library divides this by the elapsed time to give bytes_per_second, which main reads.
	// FormBytes is the UTF-8 size even for the FString way, so rates of one form compare directly:
	// 10 runs over 2 MB in 0.5 s give 40 MB/s.
	State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(FormBytes(Form)));
}

void BM_Spelled(benchmark::State& State, bool bFace, int32_t Spelling, EWay Way)
{
	// Fetched before the loop, so generating the spelled documents on first use isn't timed.
	const FSpelled& D = SpelledDocument(bFace, Spelling);
	thread_local simdjson::ondemand::parser OnDemand;
	for (auto _ : State)
	{
		// Both records are made and destroyed in each iteration whichever is filled, so this small
		// cost is the same for all entries.
		FKelBodyData Body;
		FKelFaceData Face;
		if (Way == EWay::OnDemand)
			benchmark::DoNotOptimize(OnDemandOnce(OnDemand, D.Padded));
		else if (bFace)
		{
			if (Way == EWay::FString)
				UKelDM_BpFuncLib::ParseJsonToFacedata(D.Text, Face);
			else
				KelMotion::ParseJsonToFacedata(std::string_view(D.Utf8), Face);
		}
		else if (Way == EWay::FString)
			UKelDM_BpFuncLib::ParseJsonToBodydata(D.Text, Body);
		else
			KelMotion::ParseJsonToBodydata(std::string_view(D.Utf8), Body);
		benchmark::DoNotOptimize(Body.curves.GetData());
		benchmark::DoNotOptimize(Face.curves.GetData());
	}
	State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(D.Utf8.size()));
}

// ---- Peak memory ----

struct FPeak
{
	// The peak above the base, divided by text plus record. 1.0 would mean that nothing beyond the
	// text and the finished record was ever held.
	double Ratio = 0;
	double PeakMB = 0, TextMB = 0, RecordMB = 0;
};

// Text lives before the mark; the peak counts it, the thread's buffers, the
// record being built and anything else alive during the parse.
template <typename FMakeText, typename FParse> FPeak MeasurePeak(FMakeText&& MakeText, FParse&& Parse)
{
	// Taken before the text exists, so documents, benchmark results and other memory already held
	// cancel out of the figures below.
	const int64_t Base = GLiveBytes.load();
	auto Text = MakeText();
	const int64_t TextBytes = GLiveBytes.load() - Base;
	int64_t Peak = 0;
	int64_t RecordBytes = 0;
	// The worker uses this function's locals by reference, so it must be joined before they are
	// read or go out of scope.
	std::thread Worker(
	    [&]
	    {
		    // Sets the mark to what is live now, text included. Without it, a higher peak left by
		    // an earlier benchmark would be reported instead.
		    GPeakBytes.store(GLiveBytes.load());
		    auto Record = Parse(Text);
		    // Read straight after the parse, so only the parse and its result can have raised it.
		    Peak = GPeakBytes.load();
		    benchmark::DoNotOptimize(Record);
		    // The record's bytes: what its destruction gives back.
		    const int64_t Held = GLiveBytes.load();
		    {
			    // The move hands the record's buffers to Gone, which frees them at the closing
			    // brace, so the drop in live bytes is the record's size, spare capacity included.
			    // This depends on a real move: a copy would free only itself and leave a
			    // difference of 0.
			    auto Gone = std::move(Record);
		    }
		    RecordBytes = Held - GLiveBytes.load();
	    });
	Worker.join();
	FPeak Out;
	// With 10 MB of text, a 5 MB record and a peak 18 MB above the base, the ratio is 18 / 15 =
	// 1.2.
	Out.Ratio = double(Peak - Base) / double(TextBytes + RecordBytes);
	Out.PeakMB = double(Peak - Base) / 1e6;
	Out.TextMB = double(TextBytes) / 1e6;
	Out.RecordMB = double(RecordBytes) / 1e6;
	return Out;
}

FPeak SpelledPeakOf(bool bFace, int32_t Spelling)
{
	// Fetched before MeasurePeak takes its base, so the stored document isn't counted.
	const FSpelled& D = SpelledDocument(bFace, Spelling);
	// The text is converted anew inside the measurement, because the stored D.Text already belongs
	// to the base and would add nothing to the text's bytes.
	if (bFace)
		return MeasurePeak([&] { return FString::FromUtf8(D.Utf8); },
		                   [](const FString& Text)
		                   {
			                   FKelFaceData R;
			                   UKelDM_BpFuncLib::ParseJsonToFacedata(Text, R);
			                   return R;
		                   });
	return MeasurePeak([&] { return FString::FromUtf8(D.Utf8); },
	                   [](const FString& Text)
	                   {
		                   FKelBodyData R;
		                   UKelDM_BpFuncLib::ParseJsonToBodydata(Text, R);
		                   return R;
	                   });
}

// Measures the engine-text entry of the module's parser only; the UTF-8 entry has no peak figure.
FPeak PeakOf(EForm Form)
{
	const FDocuments& D = Documents();
	switch (Form)
	{
	case EForm::BodyWhole:
		return MeasurePeak([&] { return FString::FromUtf8(D.BodyWhole); },
		                   [](const FString& Text)
		                   {
			                   FKelBodyData R;
			                   UKelDM_BpFuncLib::ParseJsonToBodydata(Text, R);
			                   return R;
		                   });
	case EForm::FaceWhole:
		return MeasurePeak([&] { return FString::FromUtf8(D.FaceWhole); },
		                   [](const FString& Text)
		                   {
			                   FKelFaceData R;
			                   UKelDM_BpFuncLib::ParseJsonToFacedata(Text, R);
			                   return R;
		                   });
	case EForm::BodyFrames:
		return MeasurePeak(
		    [&]
		    {
			    std::vector<FString> Texts;
			    // Reserving keeps the vector from growing in steps, which could leave spare
			    // capacity that would be counted as text.
			    Texts.reserve(D.BodyFrames.size());
			    for (const std::string& F : D.BodyFrames)
				    Texts.push_back(FString::FromUtf8(F));
			    return Texts;
		    },
		    [&](const std::vector<FString>& Texts)
		    {
			    FKelBodyData R;
			    float Total = 0;
			    UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
			    for (const FString& Text : Texts)
				    UKelDM_BpFuncLib::ParseJsonToBodydataV2(Text, D.Bones);
			    UKelDM_BpFuncLib::EndParseJsonToBodydataV2(R, Total);
			    // This Begin runs before MeasurePeak reads the peak and the live bytes, so
			    // whatever it allocates or releases in the stream is part of the measurement and
			    // not of the record's size. The face form does the same.
			    UKelDM_BpFuncLib::BeginParseJsonToBodydataV2();
			    return R;
		    });
	case EForm::FaceFrames:
		return MeasurePeak(
		    [&]
		    {
			    std::vector<FString> Texts;
			    Texts.reserve(D.FaceFrames.size());
			    for (const std::string& F : D.FaceFrames)
				    Texts.push_back(FString::FromUtf8(F));
			    return Texts;
		    },
		    [&](const std::vector<FString>& Texts)
		    {
			    FKelFaceData R;
			    float Total = 0;
			    UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
			    for (const FString& Text : Texts)
				    UKelDM_BpFuncLib::ParseJsonToFacedataV2(Text);
			    UKelDM_BpFuncLib::EndParseJsonToFacedataV2(R, Total);
			    UKelDM_BpFuncLib::BeginParseJsonToFacedataV2();
			    return R;
		    });
	}
	return FPeak();
}

// Used for registration and for the lookup afterwards, so the two can't drift apart. BenchName(0,
// 1) gives "body-whole/utf8".
std::string BenchName(int32_t Form, int32_t Way)
{
	return std::string(FormNames[Form]) + "/" + WayNames[Way];
}

// Names a document without the way; callers append "/" and an entry of WayNames for a benchmark's
// full name, and the summary prints it as it is.
std::string SpelledName(bool bFace, int32_t Spelling)
{
	return std::string(bFace ? "face-whole" : "body-whole") + "/" + KelMotionGen::SpellingName(Spellings[Spelling]);
}

} // namespace

int main(int argc, char** argv)
{
	LogJson.SetVerbosity(ELogVerbosity::NoLogging);
	std::vector<char*> Args = KelBench::WithRepetitions(argc, argv);
	// The vector's last entry is left out of the argument count.
	int ArgCount = int(Args.size()) - 1;
	benchmark::Initialize(&ArgCount, Args.data());
	if (benchmark::ReportUnrecognizedArguments(ArgCount, Args.data()))
		return 1;
	// Must come before the benchmarks run, as ParseOnce would otherwise generate the documents
	// inside its first timed iteration.
	Documents();
	// Registers 4 * 5 = 20 entries, named by form and way. The reference gets a shorter minimum
	// time than the others.
	for (int32_t Form = 0; Form < 4; ++Form)
		for (int32_t Way = 0; Way < 5; ++Way)
			benchmark::RegisterBenchmark(BenchName(Form, Way).c_str(), BM_Parse, EForm(Form), EWay(Way))
			    ->Unit(benchmark::kMillisecond)
			    ->MinTime(Way == int32_t(EWay::Reference) ? 0.2 : 0.3);
	// Another 2 * 8 * 3 = 48 entries. DOM and reference are left out here, so these summaries
	// compare with On-Demand alone.
	for (int32_t Face = 0; Face < 2; ++Face)
		for (int32_t Spelling = 0; Spelling < NumSpellings; ++Spelling)
			for (const EWay Way : {EWay::FString, EWay::Utf8, EWay::OnDemand})
				benchmark::RegisterBenchmark((SpelledName(Face, Spelling) + "/" + WayNames[int32_t(Way)]).c_str(),
				                             BM_Spelled, Face == 1, Spelling, Way)
				    ->Unit(benchmark::kMillisecond)
				    ->MinTime(0.3);
	KelBench::FRunsReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	benchmark::Shutdown();
	std::printf("documents: body whole %.2f MB, body frames %.2f MB in %zu, face whole %.2f MB, face frames %.2f MB "
	            "in %zu\n",
	            Documents().BodyWhole.size() / 1e6, Documents().BodyFrameBytes / 1e6, Documents().BodyFrames.size(),
	            Documents().FaceWhole.size() / 1e6, Documents().FaceFrameBytes / 1e6, Documents().FaceFrames.size());
	for (int32_t Form = 0; Form < 4; ++Form)
	{
		auto Rate = [&](EWay Way)
		{ return Reporter.Function(BenchName(Form, int32_t(Way))).MaxCounter("bytes_per_second"); };
		// Rates are throughputs, so the larger one is the faster simdjson walk. If a filter
		// removed one of the two, the other serves as the floor.
		const double Floor = std::max(Rate(EWay::Dom), Rate(EWay::OnDemand));
		const double Utf8 = Rate(EWay::Utf8), Text = Rate(EWay::FString), Reference = Rate(EWay::Reference);
		// One missing rate drops the form's whole summary, which also avoids dividing by zero and
		// spares the peak measurement.
		if (Floor <= 0 || Utf8 <= 0 || Text <= 0 || Reference <= 0)
			continue; // filtered out
		const FPeak Peak = PeakOf(EForm(Form));
		std::printf("peak %s: %.1f MB over text %.1f MB + record %.1f MB\n", FormNames[Form], Peak.PeakMB, Peak.TextMB,
		            Peak.RecordMB);
		std::printf(
		    "summary %s: utf8/simdjson=%.3f fstring/simdjson=%.3f fast/reference=%.3f peak/(text+record)=%.3f\n",
		    FormNames[Form], Utf8 / Floor, Text / Floor, std::min(Utf8, Text) / Reference, Peak.Ratio);
	}
	for (int32_t Face = 0; Face < 2; ++Face)
		for (int32_t Spelling = 0; Spelling < NumSpellings; ++Spelling)
		{
			// Must be put together exactly as at registration, or the lookup finds no rate and the
			// line is left out as if filtered.
			const std::string Name = SpelledName(Face, Spelling);
			auto Rate = [&](EWay Way)
			{ return Reporter.Function(Name + "/" + WayNames[int32_t(Way)]).MaxCounter("bytes_per_second"); };
			const double Floor = Rate(EWay::OnDemand), Utf8 = Rate(EWay::Utf8), Text = Rate(EWay::FString);
			if (Floor <= 0 || Utf8 <= 0 || Text <= 0)
				continue; // filtered out
			const FPeak Peak = SpelledPeakOf(Face == 1, Spelling);
			std::printf("summary %s: utf8/simdjson=%.3f fstring/simdjson=%.3f peak/(text+record)=%.3f\n", Name.c_str(),
			            Utf8 / Floor, Text / Floor, Peak.Ratio);
		}
	return 0;
}
