#!/usr/bin/env python3
# Writes scenes/sprites.json.
import json, math, os
# A ring of camera-facing star sprites, coloured around the ring, and a row
# of twisted diamonds parallel to the image plane drifting to the right
# while the shutter is open.
star_v=[[0,0,0]]; star_f=[]
for i in range(10):
    a=math.pi/2+i*math.pi/5; r=1.0 if i%2==0 else 0.42
    star_v.append([round(r*math.cos(a),4),round(r*math.sin(a),4),0])
for i in range(10):
    star_f += [0, 1+i, 1+(i+1)%10]
ring=[[0,0,0]]; cols=[[0,0,0]]; rot=[0]
n=18
for i in range(n):
    a=2*math.pi*i/n
    ring.append([round(1.7*math.cos(a),4),round(0.35+0.25*math.sin(3*a),4),round(1.7*math.sin(a),4)])
    h=i/n
    cols.append([round(0.55+0.45*math.cos(2*math.pi*(h)),4),round(0.55+0.45*math.cos(2*math.pi*(h-1/3)),4),round(0.55+0.45*math.cos(2*math.pi*(h-2/3)),4)])
    rot.append(round(360*i/n,2))
row0=[[0,0,0]]; row1=[[0,0,0]]; ids=[0]; dcol=[[0,0,0]]; sx=[1]
for i in range(7):
    x=-1.5+0.5*i
    row0.append([x,1.35,0.4]); row1.append([x+0.12,1.35,0.4]); ids.append(i+1)
    dcol.append([1.0,round(0.3+0.1*i,3),0.15]); sx.append(round(0.2+0.04*i,3))
scene={"render":{"width":320,"height":200,"samples":8,"seed":1,"output":"out/sprites.png",
  "camera":{"position":[0,2.8,6.0],"target":[0,0.55,0],"up":[0,1,0],"fov":45}},
 "plugins":[
  {"type":"SettingsEnvironment","name":"sky","params":{"bg_color":[0.04,0.04,0.07]}},
  {"type":"SettingsMotionBlur","name":"blur","params":{"on":True,"geom_samples":2,"duration":1,"interval_center":0.5}},
  {"type":"GeomStaticMesh","name":"star","params":{"vertices":star_v,"faces":star_f}},
  {"type":"GeomStaticMesh","name":"diamond","params":{"vertices":[[-1,0,0],[0,-1,0],[1,0,0],[0,1,0]],"faces":[0,1,2,0,2,3]}},
  {"type":"TestParticleChannel","name":"ringColour","params":{"color_channel":1}},
  {"type":"TestBSDFMtl","name":"ringMtl","params":{"bsdf":"light","color":"@ringColour"}},
  {"type":"GeomParticleSystem","name":"stars","params":{"render_type":8,"mesh":"@star","sprite_size_x":0.42,"sprite_size_y":0.42,
     "positions":ring,"colors":cols,"sprite_rotate":rot}},
  {"type":"Node","name":"starNode","params":{"geometry":"@stars","material":"@ringMtl"}},
  {"type":"TestParticleChannel","name":"rowColour","params":{"color_channel":1}},
  {"type":"TestBSDFMtl","name":"rowMtl","params":{"bsdf":"light","color":"@rowColour"}},
  {"type":"GeomParticleSystem","name":"diamonds","params":{"render_type":8,"mesh":"@diamond","sprite_orientation":1,
     "sprite_size_y":0.45,"sprite_twist":20,"sprite_scale_x":sx,
     "positions":{"keys":[[0,row0],[1,row1]]},"ids":ids,"colors":dcol}},
  {"type":"Node","name":"diamondNode","params":{"geometry":"@diamonds","material":"@rowMtl"}}
 ]}
out = '{\n  "render": ' + json.dumps(scene["render"]) + ',\n  "plugins": [\n'
out += ',\n'.join('    ' + json.dumps(p) for p in scene["plugins"]) + '\n  ]\n}\n'
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sprites.json"), "w") as f:
    f.write(out)
