// Test certificates for the service's HTTPS mode, made with OpenSSL.
#include "DevService.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <memory>

namespace
{
struct FKeyFree
{
	void operator()(EVP_PKEY* Key) const { EVP_PKEY_free(Key); }
};
struct FCertFree
{
	void operator()(X509* Cert) const { X509_free(Cert); }
};
using FKey = std::unique_ptr<EVP_PKEY, FKeyFree>;
using FCert = std::unique_ptr<X509, FCertFree>;

bool AddExtension(X509* Cert, X509* Issuer, int Nid, const std::string& Value)
{
	X509V3_CTX Context;
	X509V3_set_ctx_nodb(&Context);
	X509V3_set_ctx(&Context, Issuer, Cert, nullptr, nullptr, 0);
	X509_EXTENSION* Extension = X509V3_EXT_conf_nid(nullptr, &Context, Nid, Value.c_str());
	if (!Extension)
		return false;
	const bool bAdded = X509_add_ext(Cert, Extension, -1) == 1;
	X509_EXTENSION_free(Extension);
	return bAdded;
}

// Issuer null: self-signed with Key.
FCert MakeCertificate(EVP_PKEY* Key, const char* CommonName, X509* Issuer, EVP_PKEY* IssuerKey,
                      const std::string& AltNames)
{
	FCert Cert(X509_new());
	if (!Cert)
		return nullptr;
	uint64_t Serial = 0;
	RAND_bytes(reinterpret_cast<unsigned char*>(&Serial), sizeof Serial);
	X509_set_version(Cert.get(), 2);
	ASN1_INTEGER_set_uint64(X509_get_serialNumber(Cert.get()), Serial >> 1);
	X509_gmtime_adj(X509_getm_notBefore(Cert.get()), -3600);
	X509_gmtime_adj(X509_getm_notAfter(Cert.get()), 2 * 24 * 3600);
	X509_set_pubkey(Cert.get(), Key);
	X509_NAME* Name = X509_get_subject_name(Cert.get());
	X509_NAME_add_entry_by_txt(Name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kel development"), -1,
	                           -1, 0);
	X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(CommonName), -1, -1, 0);
	X509_set_issuer_name(Cert.get(), Issuer ? X509_get_subject_name(Issuer) : Name);

	X509* Signer = Issuer ? Issuer : Cert.get();
	const bool bCa = Issuer == nullptr;
	bool bOk =
	    AddExtension(Cert.get(), Signer, NID_basic_constraints, bCa ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
	    AddExtension(Cert.get(), Signer, NID_key_usage,
	                 bCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment") &&
	    AddExtension(Cert.get(), Signer, NID_subject_key_identifier, "hash") &&
	    AddExtension(Cert.get(), Signer, NID_authority_key_identifier, "keyid:always");
	if (bOk && !bCa)
		bOk = AddExtension(Cert.get(), Signer, NID_ext_key_usage, "serverAuth") &&
		      (AltNames.empty() || AddExtension(Cert.get(), Signer, NID_subject_alt_name, AltNames));
	if (!bOk || X509_sign(Cert.get(), IssuerKey ? IssuerKey : Key, EVP_sha256()) <= 0)
		return nullptr;
	return Cert;
}

bool WritePem(const std::string& Path, X509* Cert, EVP_PKEY* Key)
{
	FILE* File = std::fopen(Path.c_str(), "wb");
	if (!File)
		return false;
	const bool bOk = Cert ? PEM_write_X509(File, Cert) == 1
	                      : PEM_write_PrivateKey(File, Key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
	return std::fclose(File) == 0 && bOk;
}
} // namespace

FDevCertificates MakeDevCertificates(const std::string& Dir, const std::vector<std::string>& Names)
{
	FKey CaKey(EVP_EC_gen("P-256"));
	FKey ServerKey(EVP_EC_gen("P-256"));
	if (!CaKey || !ServerKey)
		return {};

	std::string AltNames;
	for (const std::string& Name : Names)
	{
		unsigned char Address[16];
		const bool bIp =
		    inet_pton(AF_INET, Name.c_str(), Address) == 1 || inet_pton(AF_INET6, Name.c_str(), Address) == 1;
		if (!AltNames.empty())
			AltNames += ',';
		AltNames += bIp ? "IP:" : "DNS:";
		AltNames += Name;
	}
	const FCert Ca = MakeCertificate(CaKey.get(), "Kel development test CA", nullptr, nullptr, {});
	if (!Ca)
		return {};
	const std::string CommonName = Names.empty() ? std::string("localhost") : Names.front();
	const FCert Server = MakeCertificate(ServerKey.get(), CommonName.c_str(), Ca.get(), CaKey.get(), AltNames);
	if (!Server)
		return {};

	FDevCertificates Out;
	Out.CaFile = Dir + "/ca.pem";
	Out.CertFile = Dir + "/server.pem";
	Out.KeyFile = Dir + "/server-key.pem";
	if (!WritePem(Out.CaFile, Ca.get(), nullptr) || !WritePem(Out.CertFile, Server.get(), nullptr) ||
	    !WritePem(Out.KeyFile, nullptr, ServerKey.get()))
		return {};
	return Out;
}
