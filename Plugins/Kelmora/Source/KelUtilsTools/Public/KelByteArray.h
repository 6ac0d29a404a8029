// KelByteArray: a growable byte buffer with one cursor, for native code that
// builds or parses byte-level messages.
//
// Storage: the buffer exclusively owns mBuffer (mCapacity bytes from FMemory);
// it is neither copied nor moved. It starts with 256 zeroed bytes; mCapacity
// never shrinks while the object lives, and bytes added by growth start as 0.
// Invariant: 0 <= mPos <= mCapacity.
//
// Encoding: every multi-byte value is little-endian; float and double are
// their IEEE 754 bit patterns. A bool is one byte, 1 or 0, and reads back true
// for any non-zero byte. A length-prefixed byte string (WriteUTF/ReadUTF; the
// bytes are not interpreted) is an int32 length followed by that many bytes.
//
// Writing: each Write first calls ensureCapacity with its size (WriteUTF with
// 4 + len), writes at mPos and advances mPos. ensureCapacity(n) keeps the
// storage when mPos + n < mCapacity (strictly below: a write ending exactly at
// the capacity still grows) and otherwise grows it to mCapacity + 2 * n
// (only to mPos + n where mCapacity + 2 * n would pass the int32 range; a write that
// cannot fit at all writes nothing). Writes never change mDataLength.
//
// Reading: each Read reads at mPos and advances mPos. Reads do not look at
// mDataLength (test RemainLength() first), but they never pass the end of the
// storage: a read that would, returns 0 (false for ReadBool8, -1 for ReadUTF)
// and leaves mPos where it was.
//
// The head field is the int32 in bytes 0..3, read (ReadHeadInt) or patched
// (UpdateHeadInt32) at any time without moving the cursor, for a total-length
// header written last:
//     Out.WriteInt32(0); ...body...; Out.UpdateHeadInt32(Out.GetPos());
//     In.CopyData(Bytes, Size); const int32 Total = In.ReadHeadInt();
//
// Refused inputs change nothing: a null pointer or a length <= 0 for
// WriteRawBytes and WriteUTF (no length prefix either); a negative n for
// ensureCapacity; a negative len or a null source with len > 0 for CopyData.
// ReadUTF returns -1 with mPos restored when the stored length is larger than
// maxLen, negative, or larger than the bytes left in the storage, when out is
// null for a non-empty string, and when the length itself cannot be read.
//
// One thread at a time.
#pragma once

#include "CoreTypes.h"
#include "KelUtilsTools.h"

class KELUTILSTOOLS_API KelByteArray
{
public:
	static constexpr int32 BYTE_SIZE = 1;
	static constexpr int32 BOOL_SIZE = 1;
	static constexpr int32 CHAR_SIZE = 1;
	static constexpr int32 SHORT_SIZE = 2;
	static constexpr int32 INT_SIZE = 4;
	static constexpr int32 LONG64_SIZE = 8;
	static constexpr int32 FLOAT_SIZE = 4;
	static constexpr int32 DOUBLE_SIZE = 8;

	KelByteArray();
	~KelByteArray();
	KelByteArray(const KelByteArray&) = delete;
	KelByteArray& operator=(const KelByteArray&) = delete;

	// Grows the storage so that n more bytes fit at mPos (see above).
	void ensureCapacity(int32 n);

	void WriteBool8(bool Value);
	void WriteByte8(uint8 Value);
	void WriteShort16(uint16 Value);
	void WriteInt32(int32 Value);
	void WriteLong64(uint64 Value);
	void WriteFloat32(float Value);
	void WriteDouble64(double Value);
	// len bytes as they are.
	void WriteRawBytes(uint8* data, int32 len);
	// int32 len, then len bytes.
	void WriteUTF(uint8* data, int32 len);

	bool ReadBool8();
	uint8 ReadByte8();
	uint16 ReadShort16();
	int32 ReadInt32();
	uint64 ReadLong64();
	float ReadFloat32();
	double ReadDouble64();
	// Reads a length-prefixed byte string into out (room for maxLen bytes) and
	// returns its length; -1 as stated above, out untouched.
	int32 ReadUTF(uint8* out, int32 maxLen);

	// The little-endian int32 at p (4 readable bytes); touches no buffer.
	static int32 ReadInt32(uint8* p);

	// The int32 in bytes 0..3; -9999 when mCapacity is below 4. mPos unchanged.
	int32 ReadHeadInt();
	// Writes v into bytes 0..3; nothing when mCapacity is below 4. mPos unchanged.
	void UpdateHeadInt32(int32 v);

	// Loads len bytes from src for reading: grows the storage to exactly len
	// when it is smaller, copies them to offset 0, mDataLength = len, mPos = 0.
	void CopyData(uint8* src, int32 len);

	uint8* Data() { return mBuffer; }
	int32 Length() const { return mCapacity; }
	int32 GetPos() const { return mPos; }
	void ResetPos() { mPos = 0; }
	void EndPos() { mPos = mCapacity; }
	uint8* RemainData() { return mBuffer + mPos; }
	int32 RemainLength() const { return mDataLength - mPos; }

private:
	// Writes Size bytes at mPos after ensureCapacity(Size).
	void Put(const void* Src, int32 Size);
	// Reads Size bytes at mPos into Dst; false (nothing read) past the storage.
	bool Take(void* Dst, int32 Size);

	uint8* mBuffer = nullptr;
	int32 mCapacity = 0;
	int32 mPos = 0;
	int32 mDataLength = 0;
};
