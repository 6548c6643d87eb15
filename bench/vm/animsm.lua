-- Sprite animation state machines, as bench/vm/animsm.gpa: the animations in a table keyed by
-- name, each actor a table with play and update as closures over it (as the script's methods are
-- bound to their struct).
local floor = math.floor
local anims
local function Animator(k)
  local a = {state = "idle", anim = anims["idle"], t = 0, frame = 0, finished = 0, pos = k % 5, timer = k % 30 + 1}
  a.play = function(name)
    if a.state ~= name then
      a.state = name
      a.anim = anims[name]
      a.t = 0
      a.frame = 0
    end
  end
  a.update = function()
    a.t = a.t + a.anim.speed
    a.frame = floor(a.t)
    if a.frame >= a.anim.frames then
      if a.anim.loop ~= 0 then
        a.t = a.t - a.anim.frames
        a.frame = floor(a.t)
        return
      end
      a.finished = a.finished + 1
      a.play(a.anim.next)
    end
  end
  return a
end
return function(n)
  anims = {}
  anims["idle"] = {frames = 4, speed = 0.25, loop = 1, next = "idle"}
  anims["walk"] = {frames = 6, speed = 0.5, loop = 1, next = "walk"}
  anims["attack"] = {frames = 5, speed = 0.5, loop = 0, next = "idle"}
  anims["jump"] = {frames = 8, speed = 0.4, loop = 0, next = "walk"}
  local seq = {"walk", "attack", "walk", "jump", "idle"}
  local actors = {}
  for k = 0, 31 do actors[#actors + 1] = Animator(k) end
  local total = 0
  for _ = 1, n do
    for i = 0, #actors - 1 do
      local a = actors[i + 1]
      a.timer = a.timer - 1
      if a.timer <= 0 then
        a.play(seq[a.pos + 1])
        a.pos = (a.pos + 1) % 5
        a.timer = 20 + (i * 7 + a.pos * 3) % 25
      end
      a.update()
      total = total + a.frame
    end
  end
  for i = 1, #actors do
    local a = actors[i]
    total = total + a.finished * 100 + #a.state
  end
  return total
end
