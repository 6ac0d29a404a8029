// Fuzz target of KelByteArray (Public/KelByteArray.h) against a model: a
// std::vector<uint8> as the storage, a cursor and a data length, following
// the class's stated rules (growth, refused inputs, reads that would pass
// the end of the storage).
//
// The input is a program: each operation is one byte (which operation) and
// the bytes it needs (values, lengths, payloads; missing bytes read as 0).
// After every operation the buffer's storage (Length and every byte),
// cursor and remaining length equal the model's, and every read returned
// what the model read, bit for bit. Lengths and capacities stay below 64
// KiB so that a run stays small; the int32 limits of growth are not reached.
#include "FuzzSupport.h"

#include "KelByteArray.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using KelFuzz::FuzzFail;

constexpr const char* Target = "byte-buffer";

struct FModel
{
	std::vector<uint8> Storage = std::vector<uint8>(256, 0);
	int32 Pos = 0;
	int32 DataLength = 0;

	int32 Capacity() const { return int32(Storage.size()); }

	void EnsureCapacity(int32 N)
	{
		if (N <= 0 || int64(Pos) + N < Capacity())
			return;
		int64 NewCapacity = int64(Capacity()) + 2 * int64(N);
		if (NewCapacity > std::numeric_limits<int32>::max())
			NewCapacity = int64(Pos) + N;
		if (NewCapacity > std::numeric_limits<int32>::max())
			return;
		Storage.resize(size_t(NewCapacity), 0);
	}
	void Put(const void* Src, int32 Size)
	{
		EnsureCapacity(Size);
		if (int64(Pos) + Size > Capacity())
			return;
		std::memcpy(Storage.data() + Pos, Src, size_t(Size));
		Pos += Size;
	}
	// Size bytes at the cursor, or zeros (cursor kept) past the storage.
	template <typename T> T Take()
	{
		T Value{};
		if (int64(Pos) + int64(sizeof(T)) > Capacity())
			return Value;
		std::memcpy(&Value, Storage.data() + Pos, sizeof(T));
		Pos += int32(sizeof(T));
		return Value;
	}
	void WriteUtf(const uint8* Src, int32 Len)
	{
		if (!Src || Len <= 0)
			return;
		EnsureCapacity(4 + Len);
		if (int64(Pos) + 4 + Len > Capacity())
			return;
		std::memcpy(Storage.data() + Pos, &Len, 4);
		std::memcpy(Storage.data() + Pos + 4, Src, size_t(Len));
		Pos += 4 + Len;
	}
	int32 ReadUtf(uint8* Out, int32 MaxLen)
	{
		const int32 Start = Pos;
		if (int64(Pos) + 4 > Capacity())
			return -1;
		const int32 Len = Take<int32>();
		if (MaxLen < Len || Len < 0 || Len > Capacity() - Pos || (Len > 0 && !Out))
		{
			Pos = Start;
			return -1;
		}
		if (Len > 0)
			std::memcpy(Out, Storage.data() + Pos, size_t(Len));
		Pos += Len;
		return Len;
	}
	void CopyData(const uint8* Src, int32 Len)
	{
		if (Len < 0 || (Len > 0 && !Src))
			return;
		if (Capacity() < Len)
			Storage.assign(size_t(Len), 0);
		if (Len > 0)
			std::memcpy(Storage.data(), Src, size_t(Len));
		DataLength = Len;
		Pos = 0;
	}
};

class FProgram
{
public:
	FProgram(const uint8_t* Data, size_t Size) : In(Data, Size) {}

	void Run()
	{
		for (int32 Step = 0; !In.Empty(); ++Step)
		{
			const uint8 Op = In.Byte();
			Apply(Op % 22);
			Compare(Step, Op % 22);
		}
	}

private:
	KelFuzz::FFuzzBytes In;
	KelByteArray Buffer;
	FModel Model;

	template <typename T> T Value()
	{
		T Out{};
		uint8 Bytes[sizeof(T)];
		for (uint8& B : Bytes)
			B = In.Byte();
		std::memcpy(&Out, Bytes, sizeof(T));
		return Out;
	}
	// A payload of Len bytes from the input (zeros where it runs out).
	std::vector<uint8> Payload(int32 Len)
	{
		std::vector<uint8> Bytes(size_t(Len > 0 ? Len : 0));
		for (uint8& B : Bytes)
			B = In.Byte();
		return Bytes;
	}
	// A length in [-8, 1015]; the largest values come rarely.
	int32 Length()
	{
		const uint16 Raw = Value<uint16>();
		return int32(Raw % 1024) - 8;
	}
	template <typename T> void ExpectSame(T Got, T Want, const char* What)
	{
		if (std::memcmp(&Got, &Want, sizeof(T)) != 0)
			FuzzFail(Target, std::string(What) + " read another value than the model");
	}

	void Apply(uint8 Op)
	{
		switch (Op)
		{
		case 0:
		{
			const bool B = (In.Byte() & 1) != 0;
			Buffer.WriteBool8(B);
			const uint8 Byte = B ? 1 : 0;
			Model.Put(&Byte, 1);
			break;
		}
		case 1:
		{
			const uint8 V = Value<uint8>();
			Buffer.WriteByte8(V);
			Model.Put(&V, 1);
			break;
		}
		case 2:
		{
			const uint16 V = Value<uint16>();
			Buffer.WriteShort16(V);
			Model.Put(&V, 2);
			break;
		}
		case 3:
		{
			const int32 V = Value<int32>();
			Buffer.WriteInt32(V);
			Model.Put(&V, 4);
			break;
		}
		case 4:
		{
			const uint64 V = Value<uint64>();
			Buffer.WriteLong64(V);
			Model.Put(&V, 8);
			break;
		}
		case 5:
		{
			const float V = Value<float>();
			Buffer.WriteFloat32(V);
			Model.Put(&V, 4);
			break;
		}
		case 6:
		{
			const double V = Value<double>();
			Buffer.WriteDouble64(V);
			Model.Put(&V, 8);
			break;
		}
		case 7:
		case 8:
		{
			const int32 Len = Length();
			const bool bNull = (In.Byte() & 7) == 0;
			std::vector<uint8> Bytes = Payload(Len);
			uint8* Src = bNull ? nullptr : Bytes.data();
			if (Op == 7)
			{
				Buffer.WriteRawBytes(Src, Len);
				if (Src && Len > 0)
					Model.Put(Src, Len);
			}
			else
			{
				Buffer.WriteUTF(Src, Len);
				Model.WriteUtf(Src, Len);
			}
			break;
		}
		case 9:
			ExpectSame(Buffer.ReadBool8(), Model.Take<uint8>() != 0, "ReadBool8");
			break;
		case 10:
			ExpectSame(Buffer.ReadByte8(), Model.Take<uint8>(), "ReadByte8");
			break;
		case 11:
			ExpectSame(Buffer.ReadShort16(), Model.Take<uint16>(), "ReadShort16");
			break;
		case 12:
			ExpectSame(Buffer.ReadInt32(), Model.Take<int32>(), "ReadInt32");
			break;
		case 13:
			ExpectSame(Buffer.ReadLong64(), Model.Take<uint64>(), "ReadLong64");
			break;
		case 14:
			ExpectSame(Buffer.ReadFloat32(), Model.Take<float>(), "ReadFloat32");
			break;
		case 15:
			ExpectSame(Buffer.ReadDouble64(), Model.Take<double>(), "ReadDouble64");
			break;
		case 16:
		{
			const int32 MaxLen = Length();
			const bool bNull = (In.Byte() & 7) == 0;
			// Exactly MaxLen bytes, so that a copy past them is seen.
			const size_t Room = size_t(MaxLen > 0 ? MaxLen : 0);
			std::unique_ptr<uint8[]> Got(new uint8[Room ? Room : 1]);
			std::unique_ptr<uint8[]> Want(new uint8[Room ? Room : 1]);
			std::memset(Got.get(), 0xA5, Room ? Room : 1);
			std::memset(Want.get(), 0xA5, Room ? Room : 1);
			const int32 N = Buffer.ReadUTF(bNull ? nullptr : Got.get(), MaxLen);
			const int32 M = Model.ReadUtf(bNull ? nullptr : Want.get(), MaxLen);
			ExpectSame(N, M, "ReadUTF's length");
			if (Room && std::memcmp(Got.get(), Want.get(), Room) != 0)
				FuzzFail(Target, "ReadUTF wrote other bytes than the model");
			break;
		}
		case 17:
			if (In.Byte() & 1)
			{
				Buffer.EndPos();
				Model.Pos = Model.Capacity();
			}
			else
			{
				Buffer.ResetPos();
				Model.Pos = 0;
			}
			break;
		case 18:
		{
			const int32 N = int32(Value<int16>());
			Buffer.ensureCapacity(N);
			Model.EnsureCapacity(N);
			break;
		}
		case 19:
		{
			const int32 Len = Length();
			const bool bNull = (In.Byte() & 7) == 0;
			std::vector<uint8> Bytes = Payload(Len);
			uint8* Src = bNull ? nullptr : Bytes.data();
			Buffer.CopyData(Src, Len);
			Model.CopyData(Src, Len);
			break;
		}
		case 20:
			if (In.Byte() & 1)
			{
				const int32 V = Value<int32>();
				Buffer.UpdateHeadInt32(V);
				std::memcpy(Model.Storage.data(), &V, 4);
			}
			else
			{
				int32 Want = 0;
				std::memcpy(&Want, Model.Storage.data(), 4);
				ExpectSame(Buffer.ReadHeadInt(), Want, "ReadHeadInt");
			}
			break;
		default:
		{
			const int32 At = int32(Value<uint16>()) % (Model.Capacity() - 3);
			int32 Want = 0;
			std::memcpy(&Want, Model.Storage.data() + At, 4);
			ExpectSame(KelByteArray::ReadInt32(Buffer.Data() + At), Want, "ReadInt32(p)");
			ExpectSame(KelByteArray::ReadInt32(nullptr), 0, "ReadInt32(nullptr)");
			break;
		}
		}
	}

	void Compare(int32 Step, uint8 Op)
	{
		const std::string After = " after step " + std::to_string(Step) + " (operation " + std::to_string(Op) + ")";
		if (Buffer.Length() != Model.Capacity())
			FuzzFail(Target, "Length differs from the model" + After);
		if (Buffer.GetPos() != Model.Pos)
			FuzzFail(Target, "GetPos differs from the model" + After);
		if (Buffer.RemainLength() != Model.DataLength - Model.Pos)
			FuzzFail(Target, "RemainLength differs from the model" + After);
		if (Buffer.RemainData() != Buffer.Data() + Model.Pos)
			FuzzFail(Target, "RemainData is not at the cursor" + After);
		if (std::memcmp(Buffer.Data(), Model.Storage.data(), Model.Storage.size()) != 0)
			FuzzFail(Target, "the storage's bytes differ from the model" + After);
	}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 4096)
		return 0;
	FProgram(Data, Size).Run();
	return 0;
}
