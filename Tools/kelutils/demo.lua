-- The road of a typical motion request, walked as a project's script walks
-- it: a token, a text broadcast, the answer read with ParseJsonTmp, the
-- three files in one combined download, and the face and body documents
-- turned into motion records, on worker threads through one asynchronous
-- parse object (with the sync option, by the library's synchronous
-- functions, for contrast). Run by `kelutils demo`, which provides Demo
-- (its options, a wall clock, download progress, the game thread's longest
-- stall, the records' curves and the verdict) next to the module's own
-- classes.

local service = Demo.Option('service')
local region = Demo.Option('region')
local appid = Demo.Option('appid')
local secret = Demo.Option('secret')
local text = Demo.Option('text')
local sync = Demo.Option('sync') ~= ''
local timeout = 30

-- Endpoints: the paths of FKelAPIConfig's defaults for the region, on the
-- service's base URL.
local config = FKelAPIConfig()
local function endpoint(field)
  local url = config[field .. '_' .. region]
  return service .. url:match('^%a+://[^/]+(/.*)$')
end

-- Waits (ticking the engine) until get() answers something; nil on time-out.
local function await(get)
  Host.RunUntil(function() return get() ~= nil end, timeout)
  return get()
end

-- Why the request whose completion is running failed without an answer
-- ("connection refused at http://127.0.0.1:9"), as the host's HTTP layer
-- saw it; nil when it got an answer. Called in the completion's listener.
local function transportCause()
  local why, origin = Host.RequestFailure()
  if not why then return nil end
  return origin ~= '' and why .. ' at ' .. origin or why
end

-- An answer's status (Host.ResponseStatus(), read in the completion's
-- listener) when it is no success: "HTTP 500: "; else ''.
local function failedStatus(status)
  if status == 0 or (status >= 200 and status < 300) then return '' end
  return 'HTTP ' .. status .. ': '
end

local function excerpt(s)
  s = s:gsub('%s+', ' ')
  if #s > 160 then s = s:sub(1, 160) .. '...' end
  return "'" .. s .. "'"
end

-- URLs without their query (a signed storage URL carries credentials there).
local function bare(url)
  return (url:gsub('%?.*$', '?...'))
end

local function size(bytes)
  if bytes >= 1024 * 1024 then return string.format('%.1f MiB', bytes / 1024 / 1024) end
  if bytes >= 1024 then return string.format('%.1f KiB', bytes / 1024) end
  return bytes .. ' B'
end

local started = Demo.Seconds()
local count = 0
-- Runs one step: fn answers true and what to show, or false and why; a
-- third answer, when given, is the step's time in seconds (for work that
-- began before the step).
local function step(name, fn)
  count = count + 1
  Demo.BeginStep()
  local t0 = Demo.Seconds()
  local ok, detail, seconds = fn()
  local ms = (seconds or Demo.Seconds() - t0) * 1000
  print(string.format('%d. %-27s %9.1f ms  %s', count, name, ms, ok and detail or 'FAILED'))
  if not ok then Demo.Fail(string.format('step %d (%s) failed: %s', count, name, detail)) end
  return ok
end

-- A parse step's verdict on its record: what to show, or why it is no motion.
local function faceVerdict(face, document)
  local curves = #Demo.CurveNames(face)
  if face.totalTime <= 0 or curves == 0 then return false, 'no face motion in ' .. excerpt(document) end
  return true, string.format('%d curves, %.2f s', curves, face.totalTime)
end
local function bodyVerdict(body, document)
  local bones = #Demo.BoneNames(body)
  if body.totalTime <= 0 or bones == 0 then return false, 'no body motion in ' .. excerpt(document) end
  return true, string.format('%d bones, %.2f s', bones, body.totalTime)
end

-- Both documents handed to one asynchronous parse object at once, parsed
-- on worker threads; each step waits, ticking the engine, for its record.
-- Answers the two records (nothing when a step failed).
local function parseAsync(face, body)
  local parse = UKelDM_AsyncParse.CreateAsyncParse()
  local done = {}
  local function listener(kind)
    return function(ok, record, _, err) done[kind] = {ok = ok, record = record, err = err, at = Demo.Seconds()} end
  end
  parse.OnFaceCompleted:Add(listener('face'))
  parse.OnBodyCompleted:Add(listener('body'))
  local launched = Demo.Seconds()
  parse:ParseJsonToFacedataAsync(face)
  parse:ParseJsonToBodydataAsync(body)

  -- A step's time runs from the launch of both parses to its record's arrival.
  local function awaitRecord(kind, verdict, document)
    local result = await(function() return done[kind] end)
    if not result then return false, 'no record within ' .. timeout .. ' s' end
    if not result.ok then return false, result.err, result.at - launched end
    local ok, detail = verdict(result.record, document)
    return ok, detail, result.at - launched
  end
  -- After a failed step the other parse is awaited too: none is left in flight.
  local function settle() Host.RunUntil(function() return done.face and done.body end, timeout) end
  if not step('ParseJsonToFacedata (async)', function() return awaitRecord('face', faceVerdict, face) end) then
    settle()
    return
  end
  if not step('ParseJsonToBodydata (async)', function() return awaitRecord('body', bodyVerdict, body) end) then
    settle()
    return
  end
  return done.face.record, done.body.record
end

-- Both documents parsed by the library's functions on the game thread, one
-- after the other. Answers the two records (nothing when a step failed).
local function parseSync(faceDocument, bodyDocument)
  local face, body
  if not step('ParseJsonToFacedata', function()
    face = KelDM.ParseJsonToFacedata(faceDocument)
    return faceVerdict(face, faceDocument)
  end) then return end
  if not step('ParseJsonToBodydata', function()
    body = KelDM.ParseJsonToBodydata(bodyDocument)
    return bodyVerdict(body, bodyDocument)
  end) then return end
  return face, body
end

local function main()
  print(string.format('Motion request to %s (region %s, application %s)', service, region, appid))
  Demo.ResetStall()

  local token
  if not step('token', function()
    local answer
    local request = UKelDM_HttpRequest.CreateHttpRequest()
    request.OnGetAppTokenCompleted:Add(function(ok, reply)
      answer = {ok = ok, text = reply, cause = not ok and transportCause() or nil, status = Host.ResponseStatus()}
    end)
    request:GetAppToken(endpoint('TokenAPI'), appid, secret, 'GET', false, 10)
    if not await(function() return answer end) then return false, 'no answer within ' .. timeout .. ' s' end
    if not answer.ok then
      return false, answer.cause or 'refused: ' .. failedStatus(answer.status) .. excerpt(answer.text)
    end
    token = answer.text
    return true, string.format('token <redacted, %d characters>', #token)
  end) then return end

  local reply
  if not step('text broadcast', function()
    local answer
    local request = UKelDM_HttpRequest.CreateHttpRequest()
    request.OnCompleted:Add(function(ok, body)
      answer = {ok = ok, text = body, cause = not ok and transportCause() or nil, status = Host.ResponseStatus()}
    end)
    request:DoRequestEasy(token, endpoint('TextBroadcastMotionAPI'), KelDM.MakeJsonTextBroadcastMotion(text),
      'POST', false, timeout)
    if not await(function() return answer end) then return false, 'no answer within ' .. timeout .. ' s' end
    if not answer.ok then return false, answer.cause or failedStatus(answer.status) .. excerpt(answer.text) end
    if failedStatus(answer.status) ~= '' then
      return false, 'the service answered ' .. failedStatus(answer.status) .. excerpt(answer.text)
    end
    reply = answer.text
    return true, size(#reply) .. ' answer'
  end) then return end

  local urls
  if not step('ParseJsonTmp', function()
    local ok, audio, face, body = KelDM.ParseJsonTmp(reply, '', 'TextBroadcast')
    if not ok then return false, 'the service did not answer with motion: ' .. excerpt(reply) end
    urls = {audio = audio, face = face, body = body}
    return true, 'audio, face and body URLs'
  end) then return end
  for _, kind in ipairs({'audio', 'face', 'body'}) do
    print(string.format('       %-5s %s', kind, bare(urls[kind])))
  end

  local files
  if not step('combined download', function()
    local set = UKelDM_TTSHttpDownload.CreateTTSHttpDownload()
    local cause
    set.OnCompleted:Add(function(...)
      files = table.pack(...)
      cause = transportCause()
    end)
    set:DoDownload(urls.audio, urls.face, urls.body, false)
    Demo.WatchDownload(set)
    if not await(function() return files end) then return false, 'not complete within ' .. timeout .. ' s' end
    local failed = {}
    if not files[1] then failed[#failed + 1] = 'audio' end
    if not files[3] then failed[#failed + 1] = 'face' end
    if not files[5] then failed[#failed + 1] = 'body' end
    if #failed > 0 then
      return false, table.concat(failed, ', ') .. ' not downloaded' .. (cause and ' (' .. cause .. ')' or '')
    end
    return true, string.format('audio %s, face %s, body %s', size(#files[2]), size(#files[4]), size(#files[6]))
  end) then return end

  local face, body
  if sync then face, body = parseSync(files[4], files[6]) else face, body = parseAsync(files[4], files[6]) end
  if not body then return end
  local stall = Demo.LongestStall()

  -- What a project poses its digital human with: curves sampled at any time.
  local bones, curves = Demo.BoneNames(body), Demo.CurveNames(face)
  print(string.format('\nMotion: %.2f s of body motion (%d bones), %.2f s of face motion (%d curves), %s of audio',
    body.totalTime, #bones, face.totalTime, #curves, size(#files[2])))
  local times = {body.totalTime / 4, body.totalTime / 2, body.totalTime * 3 / 4}
  local function row(name, cells)
    print((string.format('  %-22s %s', name, table.concat(cells, ' ')):gsub('%s+$', '')))
  end
  local header = {}
  for _, t in ipairs(times) do header[#header + 1] = string.format('%-32s', string.format('at %.2f s', t)) end
  row('rotation (x, y, z, w)', header)
  for bone = 1, math.min(4, #bones) do
    local cells = {}
    for _, t in ipairs(times) do
      local x, y, z, w = Demo.SampleBone(body, bone - 1, t)
      cells[#cells + 1] = string.format('(%6.3f, %6.3f, %6.3f, %6.3f)', x, y, z, w)
    end
    row(bones[bone], cells)
  end
  row('weight', header)
  for curve = 1, math.min(4, #curves) do
    local cells = {}
    for _, t in ipairs(times) do
      cells[#cells + 1] = string.format('%-32s', string.format('%6.3f', Demo.SampleCurve(face, curve - 1, t)))
    end
    row(curves[curve], cells)
  end
  if not Demo.WriteViews(body, face) then return end
  if not Demo.KeepDocuments(files[2], files[4], files[6]) then return end
  print(string.format('\nAll %d steps succeeded in %.1f ms.', count, (Demo.Seconds() - started) * 1000))
  print(string.format('Longest game-thread stall during the steps: %.1f ms (frame budget at 60 Hz: %.1f ms)',
    stall * 1000, 1000 / 60))
  Demo.Succeed()
end

main()
