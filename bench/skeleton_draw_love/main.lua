-- LÖVE's side of bench_skeleton_draw: one SpriteBatch refilled every frame with the 10,000
-- transformed quads that bench_skeleton_draw's posed skeletons show (centre, angle, region, read
-- from the file it names), drawn into a canvas with one pixel read back (under the offscreen
-- driver nothing else makes llvmpipe finish LÖVE's frames). CPU time by os.clock, best of 5 runs
-- of 30 frames after a warm-up run.
local kFrames = 30

function love.run()
  return function()
    local quadsFile, imageFile = arg[2], arg[3]
    local data = love.filesystem.newFileData(io.open(imageFile, "rb"):read("*a"), "crowd.png")
    local image = love.graphics.newImage(love.image.newImageData(data))
    image:setFilter("nearest", "nearest")
    local regions = {}
    for r = 0, 19 do
      regions[r] = love.graphics.newQuad((r % 4) * 16, math.floor(r / 4) * 16, 16, 16, 64, 80)
    end
    local quads = {}
    for line in io.lines(quadsFile) do
      local x, y, a, r = line:match("(%S+) (%S+) (%S+) (%S+)")
      quads[#quads + 1] = {tonumber(x), tonumber(y), tonumber(a), regions[tonumber(r)]}
    end
    local batch = love.graphics.newSpriteBatch(image, #quads, "stream")
    local canvas = love.graphics.newCanvas(640, 480)
    local function frames()
      for f = 1, kFrames do
        batch:clear()
        for i = 1, #quads do
          local q = quads[i]
          batch:add(q[4], q[1], q[2], q[3], 1, 1, 8, 8)
        end
        love.graphics.setCanvas(canvas)
        love.graphics.clear(0, 0, 0, 1)
        love.graphics.draw(batch)
        love.graphics.setCanvas()
        canvas:newImageData(1, 1, 0, 0, 1, 1):release()
      end
    end
    frames()
    local best = 1e30
    for r = 1, 5 do
      local t0 = os.clock()
      frames()
      local s = os.clock() - t0
      if s < best then best = s end
    end
    io.write(string.format("  LÖVE 11, one SpriteBatch of %d quads refilled: %.2f ms CPU per frame\n", #quads,
      1000 * best / kFrames))
    io.write("  renderer: " .. select(2, love.graphics.getRendererInfo()) .. " / " ..
      select(4, love.graphics.getRendererInfo()) .. "\n")
    io.flush()
    return 0
  end
end
