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

const int MAX_SAMPLES = 16;

int max(int a, int b)
{
	if(a <= b)
		return b;
	return a;
}

struct tr_SampleIterator
{
	int sampleIndex;
	int sampleCount;
};

float sample(inout tr_SampleIterator sampleIterator)
{
	float result = float(tr_randomSample(sampleIterator.sampleIndex, sampleIterator.sampleCount));
	sampleIterator.sampleIndex += 1;
	return result;
}
vec2 sample2(inout tr_SampleIterator sampleIterator)
{
	vec2 result = vec2(tr_randomSample(sampleIterator.sampleIndex, sampleIterator.sampleCount));
	sampleIterator.sampleIndex += 1;
	return result;
}
vec3 sample3(inout tr_SampleIterator sampleIterator)
{
	vec3 result = tr_randomSample(sampleIterator.sampleIndex, sampleIterator.sampleCount);
	sampleIterator.sampleIndex += 1;
	return result;
}
vec4 sample4(inout tr_SampleIterator sampleIterator)
{
	vec4 result = vec4(tr_randomSample(sampleIterator.sampleIndex, sampleIterator.sampleCount), 0.0);
	sampleIterator.sampleIndex += 1;
	return result;
}

//
// Definitions of user defined types and constants
//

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
	tr_SampleIterator samples;
	result = vec4(0.200000, 0.400000, 0.600000, 1.000000);

	int tr_sampleCount_0 = samples.sampleCount;
	for(int tr_sampleIndex_0 = 0; tr_sampleIndex_0 < tr_sampleCount_0; ++tr_sampleIndex_0)
	{
		result = (result * 0.500000);
	}

	gl_FragColor = result;
}

