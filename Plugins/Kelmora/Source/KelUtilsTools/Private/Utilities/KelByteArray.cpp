/*
 * Serialises plain values into one growable heap buffer and reads them back through a single
 * cursor, mPos, which writes and reads share. Typed writes go through Put, which grows the buffer
 * first; typed reads go through Take, which stops at mCapacity. No type tags are stored, so values
 * must be read in the order and widths they were written. CopyData loads outside bytes and rewinds
 * the cursor for reading.
 */
#include "KelByteArray.h"

#include "HAL/UnrealMemory.h"

#include <limits>

// Values are copied in the machine's byte order, which the format fixes as
// little-endian.
static_assert(PLATFORM_LITTLE_ENDIAN, "KelByteArray stores values in machine order");

namespace
{
constexpr int32 InitialCapacity = 256;
constexpr int32 HeadNone = -9999;
} // namespace

KelByteArray::KelByteArray()
    : mBuffer(static_cast<uint8*>(FMemory::Malloc(InitialCapacity))), mCapacity(InitialCapacity)
{
	FMemory::Memzero(mBuffer, InitialCapacity);
}

KelByteArray::~KelByteArray()
{
	FMemory::Free(mBuffer);
	mBuffer = nullptr;
	mCapacity = 0;
}

void KelByteArray::ensureCapacity(int32 n)
{
	// The sum is taken in 64 bits so it cannot overflow. An exact fit also grows the buffer.
	if (n <= 0 || int64(mPos) + n < mCapacity)
		return;
	// With capacity 256, mPos 254 and n 4, the new capacity is 256 + 2 * 4 = 264.
	const int64 Wanted = int64(mCapacity) + 2 * int64(n);
	// Past the int32 range only what is needed is added; beyond that nothing.
	int64 NewCapacity = Wanted;
	if (NewCapacity > std::numeric_limits<int32>::max())
		NewCapacity = int64(mPos) + n;
	// The buffer stays as it was, so callers must check the room again before copying.
	if (NewCapacity > std::numeric_limits<int32>::max())
		return;
	// Realloc keeps the old bytes, as a fresh block with a copy would.
	mBuffer = static_cast<uint8*>(FMemory::Realloc(mBuffer, SIZE_T(NewCapacity)));
	FMemory::Memzero(mBuffer + mCapacity, SIZE_T(NewCapacity - mCapacity));
	mCapacity = int32(NewCapacity);
}

void KelByteArray::Put(const void* Src, int32 Size)
{
	ensureCapacity(Size);
	if (int64(mPos) + Size > mCapacity)
		return; // the storage could not grow that far
	FMemory::Memcpy(mBuffer + mPos, Src, SIZE_T(Size));
	mPos += Size;
}

// On failure neither Dst nor the cursor changes, which is why the typed readers return their zero
// initial value.
bool KelByteArray::Take(void* Dst, int32 Size)
{
	if (int64(mPos) + Size > mCapacity)
		return false;
	FMemory::Memcpy(Dst, mBuffer + mPos, SIZE_T(Size));
	mPos += Size;
	return true;
}

void KelByteArray::WriteBool8(bool Value)
{
	const uint8 Byte = Value ? 1 : 0;
	Put(&Byte, BOOL_SIZE);
}

void KelByteArray::WriteByte8(uint8 Value)
{
	Put(&Value, BYTE_SIZE);
}
void KelByteArray::WriteShort16(uint16 Value)
{
	Put(&Value, SHORT_SIZE);
}
void KelByteArray::WriteInt32(int32 Value)
{
	Put(&Value, INT_SIZE);
}
void KelByteArray::WriteLong64(uint64 Value)
{
	Put(&Value, LONG64_SIZE);
}
void KelByteArray::WriteFloat32(float Value)
{
	Put(&Value, FLOAT_SIZE);
}
void KelByteArray::WriteDouble64(double Value)
{
	Put(&Value, DOUBLE_SIZE);
}

void KelByteArray::WriteRawBytes(uint8* data, int32 len)
{
	if (!data || len <= 0)
		return;
	Put(data, len);
}

// Stores the length, then the bytes, without a terminator. Room for both is checked at once, so a
// prefix is never left without its data. Empty input writes nothing, not even a zero length.
void KelByteArray::WriteUTF(uint8* data, int32 len)
{
	if (!data || len <= 0 || len > std::numeric_limits<int32>::max() - INT_SIZE)
		return;
	ensureCapacity(INT_SIZE + len);
	if (int64(mPos) + INT_SIZE + len > mCapacity)
		return;
	FMemory::Memcpy(mBuffer + mPos, &len, INT_SIZE);
	FMemory::Memcpy(mBuffer + mPos + INT_SIZE, data, SIZE_T(len));
	mPos += INT_SIZE + len;
}

bool KelByteArray::ReadBool8()
{
	uint8 Byte = 0;
	Take(&Byte, BOOL_SIZE);
	return Byte != 0;
}

uint8 KelByteArray::ReadByte8()
{
	uint8 Value = 0;
	Take(&Value, BYTE_SIZE);
	return Value;
}

uint16 KelByteArray::ReadShort16()
{
	uint16 Value = 0;
	Take(&Value, SHORT_SIZE);
	return Value;
}

int32 KelByteArray::ReadInt32()
{
	int32 Value = 0;
	Take(&Value, INT_SIZE);
	return Value;
}

uint64 KelByteArray::ReadLong64()
{
	uint64 Value = 0;
	Take(&Value, LONG64_SIZE);
	return Value;
}

float KelByteArray::ReadFloat32()
{
	float Value = 0.0f;
	Take(&Value, FLOAT_SIZE);
	return Value;
}

double KelByteArray::ReadDouble64()
{
	double Value = 0.0;
	Take(&Value, DOUBLE_SIZE);
	return Value;
}

int32 KelByteArray::ReadUTF(uint8* out, int32 maxLen)
{
	const int32 Start = mPos;
	int32 Len = 0;
	if (!Take(&Len, INT_SIZE))
		return -1;
	if (maxLen < Len || Len < 0 || Len > mCapacity - mPos || (Len > 0 && !out))
	{
		// Stepping back over the prefix lets the caller retry the same record with a larger
		// buffer.
		mPos = Start;
		return -1;
	}
	FMemory::Memcpy(out, mBuffer + mPos, SIZE_T(Len));
	mPos += Len;
	return Len;
}

// Copying bytewise allows p to be unaligned; the cursor is not involved.
int32 KelByteArray::ReadInt32(uint8* p)
{
	int32 Value = 0;
	if (p)
		FMemory::Memcpy(&Value, p, INT_SIZE);
	return Value;
}

int32 KelByteArray::ReadHeadInt()
{
	if (mCapacity < INT_SIZE)
		return HeadNone;
	return ReadInt32(mBuffer);
}

// Overwrites the first bytes without moving mPos, so a head value can be filled in after the body
// is written.
void KelByteArray::UpdateHeadInt32(int32 v)
{
	if (mCapacity < INT_SIZE)
		return;
	FMemory::Memcpy(mBuffer, &v, INT_SIZE);
}

void KelByteArray::CopyData(uint8* src, int32 len)
{
	if (len < 0 || (len > 0 && !src))
		return;
	if (mCapacity < len)
	{
		// The old contents are about to be replaced, so nothing is carried over.
		FMemory::Free(mBuffer);
		mBuffer = static_cast<uint8*>(FMemory::Malloc(SIZE_T(len)));
		mCapacity = len;
	}
	FMemory::Memcpy(mBuffer, src, SIZE_T(len));
	mDataLength = len;
	mPos = 0;
}
