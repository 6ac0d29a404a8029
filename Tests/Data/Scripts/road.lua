-- road.lua: kelutils run road.lua [base-url]
local base = arg[1] or 'http://127.0.0.1:8780'
local function await(get)
  assert(Host.RunUntil(function() return get() ~= nil end, 30), 'no answer')
  return get()
end

local token
local r = UKelDM_HttpRequest.CreateHttpRequest()
r.OnGetAppTokenCompleted:Add(function(ok, text) token = ok and text or error(Host.RequestFailure() or text) end)
r:GetAppToken(base .. '/users/getAppToken', 'kel-dev-app', 'kel-dev-secret', 'GET', false)
await(function() return token end)

local answer
local m = UKelDM_HttpRequest.CreateHttpRequest()
m.OnCompleted:Add(function(ok, text) answer = text end)
m:DoRequestEasy(token, base .. '/v3.0/api/textBroadcastMotion',
  KelDM.MakeJsonTextBroadcastMotion('Hello!'), 'POST', false)
await(function() return answer end)
local ok, audioUrl, faceUrl, bodyUrl = KelDM.ParseJsonTmp(answer, '', 'TextBroadcast')
assert(ok, answer)

local files
local set = UKelDM_TTSHttpDownload.CreateTTSHttpDownload()
set.OnCompleted:Add(function(...) files = table.pack(...) end)
set:DoDownload(audioUrl, faceUrl, bodyUrl, false)
await(function() return files end)
local face = KelDM.ParseJsonToFacedata(files[4])
local body = KelDM.ParseJsonToBodydata(files[6])
print(#files[2] .. ' bytes of audio, ' .. body.totalTime .. ' s of motion')
