#include "KelByteArray.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <vector>

using ::testing::ElementsAreArray;

namespace
{
using FBytes = std::vector<uint8>;

FBytes Bytes(KelByteArray& Buffer, int32 From, int32 Count)
{
	return FBytes(Buffer.Data() + From, Buffer.Data() + From + Count);
}

// Moves the cursor to Pos by one-byte reads, the only way besides Reset/End.
void SeekByReading(KelByteArray& Buffer, int32 Pos)
{
	Buffer.ResetPos();
	while (Buffer.GetPos() < Pos)
		Buffer.ReadByte8();
}

// A buffer whose whole storage (256 bytes) is Fill, loaded for reading.
void LoadFilled(KelByteArray& Buffer, uint8 Fill, int32 Count = 256)
{
	FBytes Data(size_t(Count), Fill);
	Buffer.CopyData(Data.data(), Count);
}
} // namespace

TEST(KelByteArrayTest, NewBufferHas256BytesAndNoData)
{
	KelByteArray Buffer;
	EXPECT_EQ(Buffer.Length(), 256);
	EXPECT_EQ(Buffer.GetPos(), 0);
	EXPECT_EQ(Buffer.RemainLength(), 0);
	EXPECT_EQ(Buffer.RemainData(), Buffer.Data());
	EXPECT_EQ(Buffer.ReadHeadInt(), 0);
}

TEST(KelByteArrayTest, WritesStoreLittleEndianPatterns)
{
	uint8 Abc[] = {'a', 'b', 'c'};
	const struct
	{
		const char* Name;
		std::function<void(KelByteArray&)> Write;
		FBytes Expected;
	} Cases[] = {
	    {"int32 1", [](KelByteArray& B) { B.WriteInt32(1); }, {0x01, 0x00, 0x00, 0x00}},
	    {"int32 -2", [](KelByteArray& B) { B.WriteInt32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
	    {"short 258", [](KelByteArray& B) { B.WriteShort16(258); }, {0x02, 0x01}},
	    {"double 1.0", [](KelByteArray& B) { B.WriteDouble64(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
	    {"float 1.0", [](KelByteArray& B) { B.WriteFloat32(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
	    {"long64", [](KelByteArray& B) { B.WriteLong64(0x0102030405060708ull); }, {8, 7, 6, 5, 4, 3, 2, 1}},
	    {"bool true", [](KelByteArray& B) { B.WriteBool8(true); }, {0x01}},
	    {"bool false", [](KelByteArray& B) { B.WriteBool8(false); }, {0x00}},
	    {"byte", [](KelByteArray& B) { B.WriteByte8(0xAB); }, {0xAB}},
	    {"raw bytes", [&](KelByteArray& B) { B.WriteRawBytes(Abc, 3); }, {'a', 'b', 'c'}},
	    {"utf 3 bytes", [&](KelByteArray& B) { B.WriteUTF(Abc, 3); }, {0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'}},
	    {"utf length 0", [&](KelByteArray& B) { B.WriteUTF(Abc, 0); }, {}},
	    {"raw length 0", [&](KelByteArray& B) { B.WriteRawBytes(Abc, 0); }, {}},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		KelByteArray Buffer;
		Case.Write(Buffer);
		EXPECT_EQ(Buffer.GetPos(), int32(Case.Expected.size()));
		EXPECT_THAT(Bytes(Buffer, 0, int32(Case.Expected.size())), ElementsAreArray(Case.Expected));
		EXPECT_EQ(Buffer.Length(), 256);
		EXPECT_EQ(Buffer.RemainLength(), -Buffer.GetPos()) << "writes leave the data length alone";
	}
}

TEST(KelByteArrayTest, RefusedInputsChangeNothing)
{
	uint8 Abc[] = {'a', 'b', 'c'};
	const struct
	{
		const char* Name;
		std::function<void(KelByteArray&)> Call;
	} Cases[] = {
	    {"utf null", [](KelByteArray& B) { B.WriteUTF(nullptr, 3); }},
	    {"utf negative", [&](KelByteArray& B) { B.WriteUTF(Abc, -1); }},
	    {"raw null", [](KelByteArray& B) { B.WriteRawBytes(nullptr, 3); }},
	    {"raw negative", [&](KelByteArray& B) { B.WriteRawBytes(Abc, -3); }},
	    {"ensure negative", [](KelByteArray& B) { B.ensureCapacity(-1000); }},
	    {"ensure int min", [](KelByteArray& B) { B.ensureCapacity(INT32_MIN); }},
	    {"copy negative", [&](KelByteArray& B) { B.CopyData(Abc, -1); }},
	    {"copy null", [](KelByteArray& B) { B.CopyData(nullptr, 3); }},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		KelByteArray Buffer;
		LoadFilled(Buffer, 0x5A, 20);
		Buffer.ReadInt32();
		Case.Call(Buffer);
		EXPECT_EQ(Buffer.Length(), 256);
		EXPECT_EQ(Buffer.GetPos(), 4);
		EXPECT_EQ(Buffer.RemainLength(), 16);
		EXPECT_THAT(Bytes(Buffer, 0, 20), ElementsAreArray(FBytes(20, 0x5A)));
	}
}

TEST(KelByteArrayTest, GrowsByTwiceTheRequestWhenAWriteReachesTheCapacity)
{
	KelByteArray Buffer;
	for (int I = 0; I < 255; ++I)
		Buffer.WriteByte8(uint8(I));
	EXPECT_EQ(Buffer.Length(), 256);
	Buffer.WriteByte8(255); // 255 + 1 is not below 256
	EXPECT_EQ(Buffer.Length(), 258);
	EXPECT_EQ(Buffer.GetPos(), 256);
	for (int I = 0; I < 256; ++I)
		ASSERT_EQ(Buffer.Data()[I], uint8(I)) << "growth keeps the bytes";

	KelByteArray Exact;
	SeekByReading(Exact, 252);
	Exact.WriteInt32(7); // ends exactly at 256
	EXPECT_EQ(Exact.Length(), 264);

	KelByteArray Direct;
	Direct.ensureCapacity(255);
	EXPECT_EQ(Direct.Length(), 256);
	Direct.ensureCapacity(256);
	EXPECT_EQ(Direct.Length(), 768);
	Direct.ensureCapacity(0);
	EXPECT_EQ(Direct.Length(), 768);
}

TEST(KelByteArrayTest, WriteAfterEndPosGrowsAndLandsAtTheOldEnd)
{
	KelByteArray Buffer;
	Buffer.EndPos();
	EXPECT_EQ(Buffer.GetPos(), 256);
	EXPECT_EQ(Buffer.ReadInt32(), 0);
	EXPECT_EQ(Buffer.GetPos(), 256);
	Buffer.WriteInt32(0x11223344);
	EXPECT_EQ(Buffer.Length(), 264);
	EXPECT_EQ(Buffer.GetPos(), 260);
	EXPECT_THAT(Bytes(Buffer, 256, 8), ElementsAreArray(FBytes{0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0}));
}

TEST(KelByteArrayTest, HeadFieldFramesAMessage)
{
	KelByteArray Out;
	Out.WriteInt32(0);
	Out.WriteDouble64(2.5);
	Out.WriteShort16(9);
	const FBytes Body = Bytes(Out, 4, 10);
	const int32 Pos = Out.GetPos();
	Out.UpdateHeadInt32(42);
	EXPECT_EQ(Out.GetPos(), Pos);
	EXPECT_THAT(Bytes(Out, 0, 4), ElementsAreArray(FBytes{42, 0, 0, 0}));
	EXPECT_THAT(Bytes(Out, 4, 10), ElementsAreArray(Body));
	EXPECT_EQ(Out.ReadHeadInt(), 42);
	EXPECT_EQ(Out.GetPos(), Pos);

	Out.UpdateHeadInt32(Out.GetPos());
	KelByteArray In;
	In.CopyData(Out.Data(), Out.GetPos());
	EXPECT_EQ(In.ReadHeadInt(), 14);
	EXPECT_EQ(In.GetPos(), 0);
	EXPECT_EQ(In.ReadInt32(), 14);
	EXPECT_EQ(In.ReadDouble64(), 2.5);
	EXPECT_EQ(In.ReadShort16(), 9);
	EXPECT_EQ(In.RemainLength(), 0);
	EXPECT_EQ(KelByteArray::ReadInt32(Out.Data()), 14);
}

TEST(KelByteArrayTest, CopyDataGrowsOnlyWhenTheDataIsLarger)
{
	FBytes Large(1000);
	for (size_t I = 0; I < Large.size(); ++I)
		Large[I] = uint8(I * 7);
	KelByteArray Buffer;
	Buffer.WriteInt32(5);
	Buffer.CopyData(Large.data(), 1000);
	EXPECT_EQ(Buffer.Length(), 1000);
	EXPECT_EQ(Buffer.GetPos(), 0);
	EXPECT_EQ(Buffer.RemainLength(), 1000);
	EXPECT_THAT(Bytes(Buffer, 0, 1000), ElementsAreArray(Large));
	Buffer.ReadInt32();
	EXPECT_EQ(Buffer.RemainLength(), 996);
	EXPECT_EQ(Buffer.RemainData(), Buffer.Data() + 4);

	KelByteArray Small;
	Small.CopyData(Large.data(), 10);
	EXPECT_EQ(Small.Length(), 256);
	EXPECT_EQ(Small.RemainLength(), 10);
	Small.CopyData(Large.data(), 0);
	EXPECT_EQ(Small.RemainLength(), 0);
	EXPECT_EQ(Small.Length(), 256);
}

TEST(KelByteArrayTest, ReadUtfRefusesWhatDoesNotFitAndRestoresTheCursor)
{
	uint8 Ten[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
	KelByteArray Buffer;
	Buffer.WriteByte8(0xEE);
	Buffer.WriteUTF(Ten, 10);
	Buffer.ResetPos();
	Buffer.ReadByte8();

	uint8 Out[16];
	std::memset(Out, 0xCC, sizeof Out);
	EXPECT_EQ(Buffer.ReadUTF(Out, 5), -1);
	EXPECT_EQ(Buffer.GetPos(), 1);
	EXPECT_EQ(Out[0], 0xCC) << "out untouched";

	EXPECT_EQ(Buffer.ReadUTF(Out, 10), 10);
	EXPECT_EQ(Buffer.GetPos(), 15);
	EXPECT_EQ(std::memcmp(Out, Ten, 10), 0);

	// Stored lengths the storage cannot hold: negative, past the 256 bytes,
	// and a length field that itself runs past the end.
	const struct
	{
		const char* Name;
		int32 At;
		int32 Stored;
	} Bad[] = {
	    {"negative", 0, -3}, {"past storage", 0, 253}, {"near the end", 240, 13}, {"no room for length", 254, 0}};
	for (const auto& Case : Bad)
	{
		SCOPED_TRACE(Case.Name);
		KelByteArray B;
		SeekByReading(B, Case.At);
		if (Case.At + 4 <= B.Length())
		{
			B.WriteInt32(Case.Stored);
			SeekByReading(B, Case.At);
		}
		EXPECT_EQ(B.ReadUTF(Out, 1 << 20), -1);
		EXPECT_EQ(B.GetPos(), Case.At);
	}

	KelByteArray Fits;
	SeekByReading(Fits, 240);
	Fits.WriteInt32(12); // 4 + 12 bytes end exactly at the storage end
	SeekByReading(Fits, 240);
	EXPECT_EQ(Fits.ReadUTF(Out, 16), 12);
	EXPECT_EQ(Fits.GetPos(), 256);
}

TEST(KelByteArrayTest, ReadsPastTheStorageReturnZeroAndKeepTheCursor)
{
	const struct
	{
		const char* Name;
		int32 Size;
		std::function<bool(KelByteArray&)> ReadIsZero;
	} Cases[] = {
	    {"bool", 1, [](KelByteArray& B) { return B.ReadBool8() == false; }},
	    {"byte", 1, [](KelByteArray& B) { return B.ReadByte8() == 0; }},
	    {"short", 2, [](KelByteArray& B) { return B.ReadShort16() == 0; }},
	    {"int", 4, [](KelByteArray& B) { return B.ReadInt32() == 0; }},
	    {"long", 8, [](KelByteArray& B) { return B.ReadLong64() == 0; }},
	    {"float", 4, [](KelByteArray& B) { return B.ReadFloat32() == 0.0f; }},
	    {"double", 8, [](KelByteArray& B) { return B.ReadDouble64() == 0.0; }},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		KelByteArray Buffer;
		LoadFilled(Buffer, 0xFF);
		// The last fitting read still returns the stored bytes.
		SeekByReading(Buffer, 256 - Case.Size);
		EXPECT_FALSE(Case.ReadIsZero(Buffer));
		EXPECT_EQ(Buffer.GetPos(), 256);
		for (int32 Overhang = 1; Overhang <= Case.Size; ++Overhang)
		{
			SeekByReading(Buffer, 256 - Case.Size + Overhang);
			EXPECT_TRUE(Case.ReadIsZero(Buffer)) << "overhang " << Overhang;
			EXPECT_EQ(Buffer.GetPos(), 256 - Case.Size + Overhang);
		}
	}
}

TEST(KelByteArrayTest, EveryTypeRoundTrips)
{
	uint8 Text[] = {0xE6, 0x98, 0x9F, 0x00, 0x41};
	KelByteArray Out;
	Out.WriteInt32(0);
	Out.WriteBool8(true);
	Out.WriteBool8(false);
	Out.WriteByte8(0x80);
	Out.WriteShort16(0xFFFE);
	Out.WriteInt32(INT32_MIN);
	Out.WriteLong64(0xFEDCBA9876543210ull);
	Out.WriteFloat32(-3.25f);
	Out.WriteDouble64(1e-300);
	Out.WriteRawBytes(Text, 2);
	Out.WriteUTF(Text, 5);
	for (int I = 0; I < 100; ++I)
		Out.WriteDouble64(I * 0.5); // past the first growth
	Out.UpdateHeadInt32(Out.GetPos());
	ASSERT_GT(Out.Length(), 256);

	KelByteArray In;
	In.CopyData(Out.Data(), Out.GetPos());
	EXPECT_EQ(In.ReadInt32(), Out.GetPos());
	EXPECT_TRUE(In.ReadBool8());
	EXPECT_FALSE(In.ReadBool8());
	EXPECT_EQ(In.ReadByte8(), 0x80);
	EXPECT_EQ(In.ReadShort16(), 0xFFFE);
	EXPECT_EQ(In.ReadInt32(), INT32_MIN);
	EXPECT_EQ(In.ReadLong64(), 0xFEDCBA9876543210ull);
	EXPECT_EQ(In.ReadFloat32(), -3.25f);
	EXPECT_EQ(In.ReadDouble64(), 1e-300);
	EXPECT_EQ(In.ReadByte8(), 0xE6);
	EXPECT_EQ(In.ReadByte8(), 0x98);
	uint8 Back[5] = {};
	ASSERT_EQ(In.ReadUTF(Back, 5), 5);
	EXPECT_EQ(std::memcmp(Back, Text, 5), 0);
	for (int I = 0; I < 100; ++I)
		ASSERT_EQ(In.ReadDouble64(), I * 0.5);
	EXPECT_EQ(In.RemainLength(), 0);
}

TEST(KelByteArrayTest, AnyNonZeroByteReadsAsTrue)
{
	KelByteArray Buffer;
	Buffer.WriteByte8(2);
	Buffer.WriteByte8(0x80);
	Buffer.WriteByte8(0);
	Buffer.ResetPos();
	EXPECT_TRUE(Buffer.ReadBool8());
	EXPECT_TRUE(Buffer.ReadBool8());
	EXPECT_FALSE(Buffer.ReadBool8());
}
