#version 110

//
// Definitions of built-in types and constants
//

struct tr_SurfaceState
{
	vec3 origin;
	vec3 position;
	vec3 direction;
	float ray_length;
	vec3 normal;
	vec3 geometry_normal;
	vec3 motion;
	vec2 raster;
	vec4 texture_coordinate[4];
	vec3 texture_tangent_u[4];
	vec3 texture_tangent_v[4];
	mat3 tangent_space[4];
	vec3 texture_du[4];
	vec3 texture_dv[4];
	int animation_frame;
	float animation_time;
	float shutter_time;
	float shutter_position;
	float shutter_open;
	float shutter_close;
	float shutter_duration;
	bool backside;
	bool inside;
	int ray_type;
	float importance;
	float incident_ior;
	float refracted_ior;
	bool orthographic;
	float focal_length;
	float aperture;
	float aspect_ratio;
	float near_clip;
	float far_clip;
	vec2 camera_offset;
	float dof_radius;
	float dof_focus;
	int image_x_resolution;
	int image_y_resolution;
	int window_left;
	int window_right;
	int window_top;
	int window_bottom;
	float wavelength_base[8];
	float wavelength_sample[8];
	vec4 unit_spectrum_sample;
	vec4 zero_spectrum_sample;
	vec3 geometry_tangent_u[4];
	vec3 geometry_tangent_v[4];
	vec4 inside_ior;
	vec4 outside_ior;
	vec2 parametric_uv;
};
tr_SurfaceState state;

const int TR_DEFAULT_STRING = -1;

const int TR_SURFACE_SHADER = 25;

const int TR_LIGHTMAP_HISTORY = 32;
const int TR_FINAL_GATHER_HISTORY = 33;
const int TR_HULL_HISTORY = 34;
const int TR_VOLUME_HISTORY = 35;

const int TR_DIFFUSE_COMPONENT = 36;
const int TR_SPECULAR_COMPONENT = 37;
const int TR_GLOSSY_COMPONENT = 38;
const int TR_DIFFUSE_AND_SPECULAR_COMPONENT = 39;
const int TR_DIFFUSE_AND_GLOSSY_COMPONENT = 40;
const int TR_SPECULAR_AND_GLOSSY_COMPONENT = 41;

//
// Definitions of user defined types and constants
//

const int dull = 0;
const int shiny = 2;

const int Look_matte = 0;
const int Look_gloss = 7;

struct Layer
{
	float weight;
	vec3 tint;
	int finish;
};

//
// Definitions of state functions
//

void updateDependentStateVariables()
{
	vec3 tracedRay = state.position - state.origin;
	state.ray_length = length(tracedRay);
	state.direction = normalize(tracedRay);
}

//
// Definitions of the functions GLSL does not provide
//

//
// Forward declaration of shader and helper functions
//



//
// Definitions of shader functions
//

void main()
{
	state.position = tr_Position;
	state.direction = tr_Direction;
	state.normal = (gl_FrontFacing) ? tr_Normal : -tr_Normal;

	vec4 result;
	Layer l;
	int m = shiny;
	l.weight = 0.500000;
	l.tint = vec3(0.100000, 0.200000, 0.300000);
	result = vec4((l.tint * (l.weight * float(m))), 1.000000);

	gl_FragColor = result;
}

